// The program with the bare editor's empty page as its assets.
#include "bare_editor_assets.h"
#include "program.h"

int main() { ostrelle::run_program(ostrelle::serve_from(ostrelle::bare_editor_assets())); }
