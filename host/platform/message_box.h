#pragma once
// An error message for the user: always an error line of the log, which the terminal shows too
// (a headless start still says why it stopped), and a modal box when a display is available.
void message_box_error(const char* caption, const char* text);

// Whether a display is there for the box (an X11 or Wayland display is named), handed in by the
// program; without it only the line is written.
void message_box_set_display(bool available);
