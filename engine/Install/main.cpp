// The setup program's entry: the background window, the dialogs of the setup run, the exit code.
#include "Install/dialogs.h"

int main() { return (int)SetupMain(); }
