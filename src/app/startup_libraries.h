// The start-up steps of the libraries: the placeholders for missing
// components and shapes, the shape and component libraries the program
// ships ("Standard.shp", "Standard.cmp" in the program folder or its "lib"
// folder), and the folder of the master model library "NOM.LIB" for the
// SPICE side. The program installs them before its application starts;
// tests install them when they want a start with libraries.
#pragma once

#include <string>

namespace kv {

// Fills the start-up hooks (and the main frame's release of the libraries).
void InstallStartupHooks();
// Empties those hooks again.
void RemoveStartupHooks();

// The start-up steps themselves (what the hooks call).
void PrepareLibraryPlaceholders();
int LoadStartupShapeLibraries();
int LoadStartupComponentLibraries();
void FreeStartupLibraries();

}  // namespace kv
