#pragma once

#include <QIcon>

namespace talvane {

enum class ToolIcon { Add, Save, Delete, List, Items, Colour, Black, Preview };

// The program's own pictures, drawn at start so that no image files are needed.
QIcon toolIcon(ToolIcon kind);
QIcon programIcon(); // a blood drop, 32 x 32

} // namespace talvane
