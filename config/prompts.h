#pragma once
// The two message boxes of the settings window, behind a table of functions that tests answer.
class QString;
class QWidget;

enum class CloseAnswer { yes, no, cancel };

struct ConfigPrompts {
    // "The settings could not be saved." with the error icon, and below it the cause: the file
    // or folder and what the system said.
    void (*save_failed)(QWidget* owner, const QString& cause);
    // "The settings could not be read." with the error icon, and below it each file that could
    // not be read with its cause, and what that means for the window and a save.
    void (*read_failed)(QWidget* owner, const QString& causes);
    // "Save your changes before closing?" with Yes, No and Cancel.
    CloseAnswer (*save_before_close)(QWidget* owner);
    // "The settings application has to stop. Changes not saved are lost." with the error icon,
    // and below it what ran out (memory, threads) in the system's words; the program ends after.
    void (*cannot_go_on)(const QString& cause);
};

// The prompts in use: message boxes unless a test put its own.
ConfigPrompts& config_prompts();
