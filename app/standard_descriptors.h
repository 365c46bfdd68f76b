// The standard input, output and error of a process whose starter left them closed (a service,
// cron, `<&- >&-`): they are held on the null device, so that no file the tool opens takes one of
// their numbers and receives the console lines.
#pragma once

// Opens each of the three standard descriptors that is closed on the null device. Call it first,
// before anything else is opened. False when the null device could not be opened: the run must
// not go on, since its files could then take a console's number.
bool HoldClosedStandardDescriptors();
