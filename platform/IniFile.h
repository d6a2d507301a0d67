#pragma once
// Placeholder: the INI file stand-in is being written.
