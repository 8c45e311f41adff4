#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

namespace guitest {

// Stands in for the user at modal dialogs: while it lives, every modal widget
// that opens is handed, once, to the next handler in line, which looks at it
// and closes it. A modal widget beyond the handlers is counted and rejected,
// so a test that opens one box too many fails instead of hanging.
class ModalAnswerer {
 public:
  using Handler = std::function<void(QWidget* modal)>;

  explicit ModalAnswerer(std::vector<Handler> handlers) : handlers_(std::move(handlers)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(5);
  }

  int opened() const { return opened_; }

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == last_) return;
    last_ = modal;
    if (opened_ < static_cast<int>(handlers_.size())) {
      handlers_[static_cast<std::size_t>(opened_++)](modal);
    } else {
      ++opened_;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(0);
    }
  }

  std::vector<Handler> handlers_;
  int opened_ = 0;
  QPointer<QWidget> last_;
  QTimer timer_;
};

// What a message box showed.
struct SeenMessageBox {
  bool seen = false;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  QString text;
  QMessageBox::StandardButtons buttons;
  QWidget* parent = nullptr;
};

// A handler that records the message box into `seen` and clicks `answer`.
inline ModalAnswerer::Handler answerMessageBox(SeenMessageBox& seen, QMessageBox::StandardButton answer,
                                               std::function<void()> afterAnswer = {}) {
  return [&seen, answer, afterAnswer](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return;
    seen.seen = true;
    seen.icon = box->icon();
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.buttons = box->standardButtons();
    seen.parent = box->parentWidget();
    if (afterAnswer) afterAnswer();
    if (QAbstractButton* button = box->button(answer)) button->click();
  };
}

// A handler that records the message box into `seen` and presses Enter in
// it, as a user in a hurry does: whatever button has the focus answers.
inline ModalAnswerer::Handler pressEnter(SeenMessageBox& seen) {
  return [&seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return;
    seen.seen = true;
    seen.icon = box->icon();
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.buttons = box->standardButtons();
    seen.parent = box->parentWidget();
    QWidget* focused = box->focusWidget();
    QTest::keyClick(focused != nullptr ? focused : box, Qt::Key_Return);
  };
}

}  // namespace guitest
