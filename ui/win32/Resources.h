// Resource identifiers shared by qinghe.rc and the code that loads them.
#pragma once

#define QINGHE_ICON 1
#define QINGHE_PICTURE_SAVE 101
#define QINGHE_PICTURE_HELP 102
#define QINGHE_PICTURE_UPDATE 103
#define QINGHE_PICTURE_MORE_SOFTWARE 104
#define QINGHE_PICTURE_BANNER 105
