// The window's pictures, drawn in code so that no image files or image plug-ins are needed.
#pragma once

#include <QPixmap>

namespace qinghe::ui {

// The 64 x 64 tile pictures above the four link captions.
QPixmap SavePicture();
QPixmap HelpPicture();
QPixmap UpdatePicture();
QPixmap MoreSoftwarePicture();

// The 147 x 65 banner of the home-page tile.
QPixmap BannerPicture();

// The program's icon (a green rice seedling) at the given edge length in pixels.
QPixmap ProgramIcon(int size);

} // namespace qinghe::ui
