// The timetree wizard's window: placeholder until the window tests land.
#include <gtest/gtest.h>
