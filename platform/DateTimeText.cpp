#include "platform/DateTimeText.h"
