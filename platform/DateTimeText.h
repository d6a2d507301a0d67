#pragma once
// Placeholder: the date-time text stand-in is being written.
