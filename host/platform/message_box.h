#pragma once
// An error message for the user: always an error line of the log, which the terminal shows too
// (a headless start still says why it stopped), and a modal box when a display is available.
void message_box_error(const char* caption, const char* text);
