// Checks of the Windows run that have no native counterpart: the drawing
// platform's reference pictures replayed through the real GDI, and the
// shell's folder browser answered without a person.
#pragma once

#include <string>

namespace tessera::winrun {

struct CheckCount {
  int cases = 0;
  int passed = 0;
};

// Replays every row of DIR/cases.tsv through the Windows drawing platform on
// a white screen and compares each picture with DIR/NAME.ppm pixel for pixel;
// prints every case that differs.
CheckCount check_reference(const std::string& dir);

// Runs Select_Folder_Dialog with the browser answered by a timer (OK on the
// folder it opened at, or Cancel) and checks status, path, title and owner;
// prints every check that fails.
CheckCount check_folder_dialog();

}  // namespace tessera::winrun
