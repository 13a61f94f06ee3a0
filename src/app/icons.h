// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>

namespace talvane {

enum class ToolIcon { Add, Save, Delete, List, Items, Colour, Black, Preview };

// The program's own pictures, drawn at start so that no image files are needed.
QIcon toolIcon(ToolIcon kind);
QIcon programIcon(); // a blood drop, 32 x 32
// The same drop at any size (the desktop's icons are made from it when the program is built).
QImage programIconImage(int size);

// Background pictures of 300 x 190 pixels, drawn light enough for text on top of them.
enum class Background { Legend, Credits };
QPixmap backgroundPicture(Background kind);

} // namespace talvane
