#pragma once
// The program's wiring: each subsystem installed into the hooks of the others it serves, in the
// order the boot runs them. No subsystem installs itself anywhere else.

// The title's description handed to the host: the special call targets, the TLS index slot,
// the hooks' addresses and the traces' words, the kernel import table and ordinals, the fence
// mirror.
void title_connect();

// The devices' interrupt lines served by the kernel's dispatch gate and IRQL.
void interrupt_lines_connect();

// The memory layout calls into the devices and the graphics emulation at fixed steps.
void layout_hooks_connect();

// What other subsystems need to know of the finished layout: the graphics emulation maps the
// title image and the main stack back to their guest addresses; the exception unwinder walks
// the main stack.
void layout_publish();

// Starts the kernel replacement and connects it as the boot does: the call layer, the kernel
// objects, threads, timers and the interrupt gate, the diagnostics hooks, the game window and
// the movie window. The thunk table and the toolkit base are set before.
void boot_kernel_connect();

// The kernel's vblanks pace the graphics emulation's flips; the host's process end finishes the
// WAV dump of the audio output.
void kernel_outputs_connect();

// The game window: the GPU's frame sink, the kernel's display-mode hooks and the overlays'
// window operations.
void fb_window_connect();

// The movie thread: started by the kernel's file open of a movie, asked by the firmware return,
// its window served by the display thread.
void movie_connect();

// The watchdog's reports of the missing-file log and the WAV dump.
void watchdog_connect();
