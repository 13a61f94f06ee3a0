// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

namespace talvane {

// Window layouts are designed in twips (1/1440 inch); 15 twips make one device-independent
// pixel at 96 dpi. Qt scales device-independent pixels for high-dpi screens.
constexpr int tw(int twips)
{
    return (twips + 7) / 15;
}

constexpr QRect twRect(int left, int top, int width, int height)
{
    return {tw(left), tw(top), tw(width), tw(height)};
}

constexpr QSize twSize(int width, int height)
{
    return {tw(width), tw(height)};
}

} // namespace talvane
