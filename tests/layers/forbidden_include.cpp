// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled only by the layer tests, each time with one forbidden include; the build must fail.
#include FORBIDDEN_HEADER

int main()
{
    return 0;
}
