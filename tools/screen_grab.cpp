// trelvio_screen_grab OUT.png [--compare BEFORE.png --window W H --skip-top N]
// Saves the whole screen of the current display as a PNG. With --compare it also checks the
// grab against an earlier one: every pixel that differs must lie inside the W x H rectangle
// centred on the screen or in the top N rows (where the tray is); prints the count of
// differing pixels outside them and exits 1 when there are any, or when nothing differs
// inside the rectangle.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [--compare BEFORE.png --window W H --skip-top N]\n", argv[0]);
    return 2;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fprintf(stderr, "no screen\n");
    return 2;
  }
  const QImage grab = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  if (grab.isNull() || !grab.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "cannot grab the screen or write %s\n", argv[1]);
    return 2;
  }
  std::printf("screenshot %s\n", argv[1]);

  const char* before = nullptr;
  int width = 0, height = 0, skipTop = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--compare") == 0 && i + 1 < argc) {
      before = argv[++i];
    } else if (std::strcmp(argv[i], "--window") == 0 && i + 2 < argc) {
      width = std::atoi(argv[i + 1]);
      height = std::atoi(argv[i + 2]);
      i += 2;
    } else if (std::strcmp(argv[i], "--skip-top") == 0 && i + 1 < argc) {
      skipTop = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (before == nullptr) return 0;

  const QImage earlier = QImage(QString::fromLocal8Bit(before)).convertToFormat(QImage::Format_RGB32);
  if (earlier.size() != grab.size()) {
    std::fprintf(stderr, "the earlier grab has another size\n");
    return 1;
  }
  const QRect window((grab.width() - width) / 2, (grab.height() - height) / 2, width, height);
  long outside = 0, inside = 0;
  for (int y = 0; y < grab.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(grab.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(earlier.constScanLine(y));
    for (int x = 0; x < grab.width(); ++x) {
      if (a[x] == b[x]) continue;
      if (window.contains(x, y)) {
        ++inside;
      } else if (y >= skipTop) {
        ++outside;
      }
    }
  }
  std::printf("differing pixels: %ld inside the window, %ld elsewhere\n", inside, outside);
  return outside == 0 && inside > 0 ? 0 : 1;
}
