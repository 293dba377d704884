#!/bin/sh
# Runs the GUI tests that measure the layout at 96 DPI and then at DPI $1 in the private Wine
# prefix (its LogPixels), together with the tests that save screenshots, whose names then end
# in _<DPI>dpi. The prefix is set back to 96 DPI whatever happens.
# Usage: run_at_dpi.sh DPI GUI_TESTS_EXE FIGURES_FILE SCREENSHOT_FILTER
dpi=$1 exe=$2 figures=$3 filter=$4
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
trap 'set_dpi 96' EXIT
rm -f "$figures"
set_dpi 96
LW_EXPECT_DPI=96 LW_DPI_FIGURES=$figures wine "$exe" --gtest_filter='DpiLayout.*' || exit 1
set_dpi "$dpi"
LW_EXPECT_DPI=$dpi LW_DPI_FIGURES=$figures wine "$exe" --gtest_filter="DpiLayout.*:$filter"
