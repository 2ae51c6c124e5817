// The yardstick for start-up: a bare Qt window that reports its first paint on stdout and quits.
// It draws one line of text, as every real window does, so that the font system's start is in
// both measurements.

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <cstdio>

namespace {

class BareWindow final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::lightGray);
    painter.drawText(10, 20, QStringLiteral("DEVOdid"));
    if (!reported_) {
      reported_ = true;
      std::puts("painted");
      std::fflush(stdout);
      QApplication::quit();
    }
  }

 private:
  bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  BareWindow window;
  window.resize(371, 562);
  window.show();
  return app.exec();
}
