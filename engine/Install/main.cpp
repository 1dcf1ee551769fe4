// The setup program's entry. The dialogs that lead the user through the setup run, and the
// background window they belong to, are not part of the program yet: until they are, it ends
// at once, as a run cancelled before the installation directory is chosen does.
#include "Install/setup.h"

int main() { return (int)SetupExitCancelled; }
