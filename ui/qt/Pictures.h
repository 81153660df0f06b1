// The window's pictures, drawn in code so that no image files or image plug-ins are needed.
#pragma once

#include <QPixmap>

namespace qinghe::ui {

// Each picture is drawn anew for a scale, never scaled, so that it is sharp on any screen: at
// scale it has its size times scale pixels (rounded half away from zero, as Windows scales sizes)
// and that device pixel ratio.

// The 64 x 64 tile pictures above the four link captions.
QPixmap SavePicture(qreal scale = 1);
QPixmap HelpPicture(qreal scale = 1);
QPixmap UpdatePicture(qreal scale = 1);
QPixmap MoreSoftwarePicture(qreal scale = 1);

// The 147 x 65 banner of the home-page tile.
QPixmap BannerPicture(qreal scale = 1);

// The program's icon (a green rice seedling) at the given edge length in pixels.
QPixmap ProgramIcon(int size);

} // namespace qinghe::ui
