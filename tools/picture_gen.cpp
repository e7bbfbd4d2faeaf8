// Draws the client's pictures from simple shapes: the compiled-in ones below
// <pictures folder>/Global/Resources with the resource file that lists them, and the two
// picture files the product carries in its image/ folder.
//   picture_gen <pictures folder> <product folder>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&, const QRectF&)>;

struct Picture {
  const char* path;  // below the pictures folder, as the resource tree names it
  int width;
  int height;
  QColor colour;
  Draw draw;
};

void disc(QPainter& p, const QRectF& r) { p.drawEllipse(r.adjusted(1, 1, -1, -1)); }

void plus(QPainter& p, const QRectF& r) {
  const double w = r.width() / 5;
  p.drawRect(QRectF(r.center().x() - w / 2, r.top() + 2, w, r.height() - 4));
  p.drawRect(QRectF(r.left() + 2, r.center().y() - w / 2, r.width() - 4, w));
}

void cross(QPainter& p, const QRectF& r) {
  p.save();
  p.translate(r.center());
  p.rotate(45);
  p.translate(-r.center());
  plus(p, r);
  p.restore();
}

void triangle(QPainter& p, const QRectF& r, bool pointDown) {
  const QRectF in = r.adjusted(1, 2, -1, -2);
  QPolygonF shape;
  if (pointDown) {
    shape << in.topLeft() << in.topRight() << QPointF(in.center().x(), in.bottom());
  } else {
    shape << in.bottomLeft() << in.bottomRight() << QPointF(in.center().x(), in.top());
  }
  p.drawPolygon(shape);
}

void ring(QPainter& p, const QRectF& r, int teeth) {
  p.drawEllipse(r.adjusted(3, 3, -3, -3));
  p.save();
  p.translate(r.center());
  for (int i = 0; i < teeth; ++i) {
    p.drawRect(QRectF(-1.5, -r.height() / 2, 3, 4));
    p.rotate(360.0 / teeth);
  }
  p.restore();
  p.setBrush(Qt::white);
  p.drawEllipse(r.center(), r.width() / 8, r.height() / 8);
}

void arrowArc(QPainter& p, const QRectF& r) {
  QPen pen(p.brush().color(), r.width() / 7);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawArc(r.adjusted(3, 3, -3, -3), 30 * 16, 300 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(pen.color());
  QPolygonF head;
  head << QPointF(r.right() - 1, r.top() + 2) << QPointF(r.right() - 1, r.center().y())
       << QPointF(r.center().x() + 1, r.top() + 4);
  p.drawPolygon(head);
}

void bars(QPainter& p, const QRectF& r, int count) {
  const double w = r.width() / (2 * count);
  for (int i = 0; i < count; ++i) {
    const double h = r.height() * (i + 1) / count;
    p.drawRect(QRectF(r.left() + w / 2 + 2 * w * i, r.bottom() - h, w, h));
  }
}

void card(QPainter& p, const QRectF& r, int mark) {
  p.drawRoundedRect(r.adjusted(1, 3, -1, -3), 2, 2);
  p.setBrush(Qt::white);
  const QRectF inner = r.adjusted(4, 6, -4, -6);
  if (mark == 0) p.drawEllipse(inner);
  if (mark == 1) p.drawRect(inner);
  if (mark == 2) triangle(p, inner, false);
}

void arrow(QPainter& p, const QRectF& r, bool inward) {
  p.drawRect(r.adjusted(2, r.height() / 2, -2, -1));
  p.setBrush(Qt::white);
  triangle(p, r.adjusted(4, 1, -4, -r.height() / 2), inward);
}

void banner(QPainter& p, const QRectF& r, const QColor& second) {
  QLinearGradient fill(r.topLeft(), r.bottomRight());
  fill.setColorAt(0, p.brush().color());
  fill.setColorAt(1, second);
  p.fillRect(r, fill);
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawEllipse(QRectF(r.right() - r.height() * 1.5, r.top() - r.height() / 2, r.height() * 2, r.height() * 2));
}

const std::vector<Picture>& pictures() {
  static const std::vector<Picture> all = {
    {"Global/Resources/Icon/ICON.ico", 32, 32, QColor(0, 102, 204), [](QPainter& p, const QRectF& r) { card(p, r, 2); }},
    {"Global/Resources/Icon/add.png", 16, 16, QColor(0, 153, 51), plus},
    {"Global/Resources/Icon/alarm.png", 16, 16, QColor(230, 140, 0), [](QPainter& p, const QRectF& r) { ring(p, r, 4); }},
    {"Global/Resources/Icon/alert.png", 16, 16, QColor(220, 40, 40), [](QPainter& p, const QRectF& r) { triangle(p, r, false); }},
    {"Global/Resources/Icon/del.png", 16, 16, QColor(200, 30, 30), cross},
    {"Global/Resources/Icon/delay1.png", 16, 16, QColor(0, 153, 51), [](QPainter& p, const QRectF& r) { bars(p, r, 3); }},
    {"Global/Resources/Icon/down.png", 16, 16, QColor(90, 90, 90), [](QPainter& p, const QRectF& r) { triangle(p, r, true); }},
    {"Global/Resources/Icon/gear.png", 16, 16, QColor(110, 110, 130), [](QPainter& p, const QRectF& r) { ring(p, r, 8); }},
    {"Global/Resources/Icon/ipsecl.png", 24, 24, QColor(120, 60, 170), [](QPainter& p, const QRectF& r) { card(p, r, 1); }},
    {"Global/Resources/Icon/profile_grayDot.png", 12, 12, QColor(160, 160, 160), disc},
    {"Global/Resources/Icon/profile_input.png", 16, 16, QColor(0, 120, 200), [](QPainter& p, const QRectF& r) { arrow(p, r, true); }},
    {"Global/Resources/Icon/profile_ipsec.png", 16, 16, QColor(120, 60, 170), [](QPainter& p, const QRectF& r) { card(p, r, 1); }},
    {"Global/Resources/Icon/profile_output.png", 16, 16, QColor(0, 120, 200), [](QPainter& p, const QRectF& r) { arrow(p, r, false); }},
    {"Global/Resources/Icon/profile_redDot.png", 12, 12, QColor(220, 30, 30), disc},
    {"Global/Resources/Icon/profile_ssl.png", 16, 16, QColor(0, 102, 204), [](QPainter& p, const QRectF& r) { card(p, r, 0); }},
    {"Global/Resources/Icon/profile_sslTree.png", 16, 16, QColor(0, 102, 204), [](QPainter& p, const QRectF& r) { bars(p, r, 2); }},
    {"Global/Resources/Icon/question.png", 16, 16, QColor(0, 120, 200), disc},
    {"Global/Resources/Icon/refresh.png", 18, 18, QColor(0, 120, 200), arrowArc},
    {"Global/Resources/Icon/ssll.png", 24, 24, QColor(0, 102, 204), [](QPainter& p, const QRectF& r) { card(p, r, 0); }},
    {"Global/Resources/Bitmap/back.png", 16, 16, QColor(90, 90, 90), [](QPainter& p, const QRectF& r) { triangle(p, r, false); }},
    {"Global/Resources/Bitmap/background_mainwnd.png", 400, 91, QColor(0, 70, 150),
     [](QPainter& p, const QRectF& r) { banner(p, r, QColor(0, 150, 220)); }},
    {"Global/Resources/Bitmap/banner.png", 400, 91, QColor(20, 90, 160),
     [](QPainter& p, const QRectF& r) { banner(p, r, QColor(60, 180, 230)); }},
    {"Global/Resources/Bitmap/vexmora_logo.png", 120, 40, QColor(0, 102, 204),
     [](QPainter& p, const QRectF& r) { card(p, r, 2); }},
  };
  return all;
}

QImage render(int width, int height, const QColor& colour, const Draw& draw) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  draw(painter, QRectF(0, 0, width, height));
  painter.end();
  return image;
}

bool write(const QImage& image, const QString& path) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QImageWriter writer(path, path.endsWith(QLatin1String(".ico")) ? "ico" : "png");
  if (writer.write(image)) return true;
  std::fprintf(stderr, "picture_gen: cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: picture_gen <pictures folder> <product folder>\n");
    return 2;
  }
  // No display is needed to draw into images.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString picturesDir = QString::fromLocal8Bit(argv[1]);
  const QString productDir = QString::fromLocal8Bit(argv[2]);

  QString qrc;
  QTextStream list(&qrc);
  list << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
  for (const Picture& picture : pictures()) {
    if (!write(render(picture.width, picture.height, picture.colour, picture.draw),
               picturesDir + QLatin1Char('/') + QLatin1String(picture.path))) {
      return 1;
    }
    list << "  <file>" << picture.path << "</file>\n";
  }
  list << "</qresource>\n</RCC>\n";
  list.flush();

  const QImage appIcon = render(32, 32, QColor(0, 102, 204), [](QPainter& p, const QRectF& r) { card(p, r, 2); });
  const QImage skin = render(400, 300, QColor(235, 242, 250),
                             [](QPainter& p, const QRectF& r) { banner(p, r, QColor(250, 252, 255)); });
  if (!write(appIcon, productDir + QStringLiteral("/image/ICON32.ico")) ||
      !write(skin, productDir + QStringLiteral("/image/Customized/common/mcur_background.png"))) {
    return 1;
  }

  // Written last: the build takes a resource file as the sign that every picture is there.
  QFile out(picturesDir + QStringLiteral("/pictures.qrc"));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(qrc.toUtf8()) != qrc.toUtf8().size()) {
    std::fprintf(stderr, "picture_gen: cannot write the resource file\n");
    return 1;
  }
  return 0;
}
