// Writes the window's pictures as 32-bit BMP files and the program's icon as a .ico, for the
// Windows build's resources: the Win32 window shows the same pictures as the Qt one without
// drawing them itself. Each picture comes at 1, 1.5 and 2 times its size ("banner.bmp",
// "banner@1.5x.bmp", "banner@2x.bmp"), for 96, 144 and 192 dots an inch.
//   picture_gen <folder>    run with QT_QPA_PLATFORM=offscreen where there is no display
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdio>

#include "ui/qt/Pictures.h"

namespace {

void Put16(QByteArray& out, std::uint16_t value) {
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>(value >> 8));
}

void Put32(QByteArray& out, std::uint32_t value) {
    Put16(out, static_cast<std::uint16_t>(value & 0xffff));
    Put16(out, static_cast<std::uint16_t>(value >> 16));
}

// A BITMAPINFOHEADER for 32 bits a pixel, bottom-up; an icon's image gives twice the height (its
// colours and then its mask).
void PutInfoHeader(QByteArray& out, int width, int height, std::uint32_t dataSize) {
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);  // planes
    Put16(out, 32); // bits a pixel
    Put32(out, 0);  // BI_RGB: the fourth byte of each pixel is its alpha, not premultiplied
    Put32(out, dataSize);
    Put32(out, 3780); // 96 dots an inch, in dots a metre
    Put32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
}

// The pixels as B, G, R, A bytes, the bottom row first.
QByteArray BottomUpPixels(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray pixels;
    pixels.reserve(image.width() * image.height() * 4);
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            pixels.append(static_cast<char>(qBlue(row[x])));
            pixels.append(static_cast<char>(qGreen(row[x])));
            pixels.append(static_cast<char>(qRed(row[x])));
            pixels.append(static_cast<char>(qAlpha(row[x])));
        }
    }
    return pixels;
}

QByteArray Bitmap(const QImage& image) {
    const QByteArray pixels = BottomUpPixels(image);
    QByteArray out;
    out.append("BM");
    Put32(out, static_cast<std::uint32_t>(14 + 40 + pixels.size()));
    Put32(out, 0);
    Put32(out, 14 + 40);
    PutInfoHeader(out, image.width(), image.height(), static_cast<std::uint32_t>(pixels.size()));
    out.append(pixels);
    return out;
}

// One image of an icon: a PNG for 256 pixels, as Windows expects at that size; below that a
// bitmap with an empty mask, the alpha deciding.
QByteArray IconImage(const QImage& image) {
    QByteArray out;
    if (image.width() >= 256) {
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out;
    }
    const QByteArray pixels = BottomUpPixels(image);
    const int maskRow = ((image.width() + 31) / 32) * 4;
    PutInfoHeader(out, image.width(), image.height() * 2,
                  static_cast<std::uint32_t>(pixels.size() + maskRow * image.height()));
    out.append(pixels);
    out.append(QByteArray(maskRow * image.height(), '\0'));
    return out;
}

QByteArray Icon(const int (&sizes)[4]) {
    QByteArray images[4];
    for (int i = 0; i < 4; ++i) {
        images[i] = IconImage(qinghe::ui::ProgramIcon(sizes[i]).toImage());
    }
    QByteArray out;
    Put16(out, 0);
    Put16(out, 1); // an icon, not a cursor
    Put16(out, 4);
    std::uint32_t offset = 6 + 16 * 4;
    for (int i = 0; i < 4; ++i) {
        out.append(static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i])); // 0 stands for 256
        out.append(static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]));
        out.append('\0'); // no palette
        out.append('\0');
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<std::uint32_t>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const QByteArray& image : images) {
        out.append(image);
    }
    return out;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "picture_gen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_gen <folder>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    // The banner's faces, mapped to installed Chinese faces as the window maps them.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei Sharp"),
                                QStringLiteral("Noto Serif CJK SC"),
                                QStringLiteral("WenQuanYi Zen Hei")});
    QFont::insertSubstitutions(QStringLiteral("黑体"),
                               {QStringLiteral("SimHei"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("WenQuanYi Zen Hei")});

    using namespace qinghe::ui;
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const struct {
        const char* name;
        QPixmap (*draw)(qreal scale);
    } pictures[] = {
        {"save", SavePicture},     {"help", HelpPicture},
        {"update", UpdatePicture}, {"more-software", MoreSoftwarePicture},
        {"banner", BannerPicture},
    };
    const struct {
        qreal scale;
        const char* suffix;
    } scales[] = {{1, ""}, {1.5, "@1.5x"}, {2, "@2x"}};
    bool ok = true;
    for (const auto& picture : pictures) {
        for (const auto& [scale, suffix] : scales) {
            const QString file = folder + QLatin1String(picture.name) + QLatin1String(suffix) +
                                 QStringLiteral(".bmp");
            ok = Write(file, Bitmap(picture.draw(scale).toImage())) && ok;
        }
    }
    const int iconSizes[4] = {16, 32, 48, 256};
    ok = Write(folder + QStringLiteral("qinghe.ico"), Icon(iconSizes)) && ok;
    return ok ? 0 : 1;
}
