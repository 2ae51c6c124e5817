// The controls: entry field, push button, static text, list box, multi-line edit.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/internal.h"
#include "platform/os/utf8.h"

namespace devodid::pm {
namespace {

void Notify(HWND control, USHORT code) {
  // Later, not from inside the widget's own signal: the owner may delete or refill the control.
  Defer([control, code] {
    auto c = GetWindow(control);
    if (!c) return;
    HWND owner = c->owner != 0 ? c->owner : c->parent;
    if (auto o = GetWindow(owner))
      SendDirect(o, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(c->id), code),
                 MPFROMHWND(control));
  });
}

HWND OwnerOf(const Window& w) {
  return w.owner != 0 ? w.owner : w.parent;
}

// The text a paste may insert: the data's plain text, or nothing when it holds none. Qt 6.4's own
// insertion into a text area reads the first of the data's formats without looking whether there
// is one, and a clipboard whose owner has quit (the usual state without a clipboard manager) has
// none: so no paste reaches Qt's own insertion.
std::optional<QString> PastableText(const QMimeData* data) {
  if (data == nullptr || !data->hasText()) return std::nullopt;
  QString text = data->text();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Alt with a character is a key of the window (a button's mnemonic, a register's number), never
// text: it goes on to the window.
bool ForTheWindow(QKeyEvent* e) {
  const Qt::KeyboardModifiers m = e->modifiers();
  if (!(m & Qt::AltModifier) || (m & Qt::ControlModifier) || e->text().isEmpty()) return false;
  e->ignore();
  return true;
}

class EntryWidget : public QLineEdit, public HasHwnd {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      // The field has no use for Enter: its owner gets it.
      auto w = GetWindow(hwnd);
      if (!w) return;
      MPARAM mp1, mp2;
      CharMessage(e, &mp1, &mp2);
      if (auto o = GetWindow(OwnerOf(*w))) SendDirect(o, WM_CHAR, mp1, mp2);
      return;
    }
    if (e->matches(QKeySequence::Paste)) {
      if (!isReadOnly())
        if (const auto text = PastableText(QGuiApplication::clipboard()->mimeData())) insert(*text);
      return;
    }
    if (OpenMenuByKey(this, e)) return;
    if (ForTheWindow(e)) return;
    QLineEdit::keyPressEvent(e);
  }
};

class ButtonWidget : public QPushButton, public HasHwnd {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // Enter presses a focused button of a window as Space does; in a dialog the dialog
    // procedure decides.
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain && !InDialog()) {
      click();
      return;
    }
    // Up and Down are the window's: they go to the control above or below (WinDefWindowProc).
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && plain && !InDialog()) {
      e->ignore();
      return;
    }
    QPushButton::keyPressEvent(e);
  }

 private:
  bool InDialog() const {
    auto top = GetWindow(TopLevelOf(hwnd));
    return top && top->kind == WKind::Dialog;
  }
};

// The mnemonics of a window's buttons are the window's to press (Alt with the marked letter,
// WinDefWindowProc and WinDefDlgProc): Qt's own shortcut for them would act only where the
// desktop hands it the key first. The letter stays underlined, and screen readers still name it.
void KeepMnemonicForTheWindow(QPushButton* b) {
  b->setShortcut(QKeySequence());
}

class ListWidget : public QListWidget, public HasHwnd {
 public:
  using QListWidget::QListWidget;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      if (currentItem() != nullptr) Notify(hwnd, LN_ENTER);
      e->accept();
      return;
    }
    QListWidget::keyPressEvent(e);
  }
};

int PosFromOffset(const QString& text, LONG offset);

// The UTF-8 bytes of the character at text[i]; i moves past a surrogate pair's first half.
int Utf8Bytes(const QString& text, qsizetype& i) {
  const char16_t c = text[i].unicode();
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (QChar::isHighSurrogate(c) && i + 1 < text.size()) {
    ++i;
    return 4;
  }
  return 3;
}

// UTF-8 bytes of a text, without making the UTF-8.
qsizetype Utf8Length(const QString& text) {
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < text.size(); ++i) bytes += Utf8Bytes(text, i);
  return bytes;
}

class MleWidget;

// The margin of a multi-line edit with line marks: a dot beside each marked line.
class MarkMargin : public QWidget {
 public:
  explicit MarkMargin(MleWidget* edit);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  MleWidget* edit_;
};

class MleWidget : public QPlainTextEdit, public HasHwnd {
  friend class MarkMargin;

 public:
  explicit MleWidget(QWidget* parent) : QPlainTextEdit(parent) {
    QObject::connect(document(), &QTextDocument::contentsChange, this,
                     [this](int, int, int) { bytes = -1; });
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushMs);
    QObject::connect(&flushTimer_, &QTimer::timeout, this, [this] { Flush(kGathered); });
  }
  // The text's length in UTF-8 bytes, pending text included; -1 when unknown: appending at the
  // end, the way output areas grow, then needs no pass over the whole text.
  qsizetype bytes = -1;

  // Text appended at the end waits a moment for what follows it, so that a log growing line by
  // line is laid out, scrolled and painted once a batch rather than once a line. Whatever else
  // reads or changes the text, or the user's input, takes it in first. bytes must be known.
  void AppendLater(const QString& add, qsizetype addBytes) {
    if (pending_.isEmpty()) {
      pendingSince_.start();
      pendingLines_ = 0;
    }
    pending_ += add;
    pendingLines_ += add.count(QLatin1Char('\n'));
    bytes += addBytes;
    // A batch goes in once it is old or large, even when the timer is late (a busy event loop):
    // each insert stays short.
    if (pendingSince_.elapsed() >= kFlushMs || pendingLines_ >= kFlushLines)
      Flush(kGathered);
    else if (!flushTimer_.isActive())
      flushTimer_.start();
  }
  bool HasPending() const { return !pending_.isEmpty(); }
  // The caret goes to the end once the pending text is in.
  void CaretToEndLater() { caretToEnd_ = true; }
  // The first line shown is the one holding the offset `fromEnd` bytes before the end, once the
  // pending text is in, which is before the event loop next paints: lines appended one after
  // another, each with its scroll (the tape's), go in and scroll once.
  void FirstCharLater(qsizetype fromEnd) {
    firstFromEnd_ = fromEnd;
    if (!flushSoon_) {
      flushSoon_ = true;
      QMetaObject::invokeMethod(
          this, [this] { Flush(); }, Qt::QueuedConnection);
    }
  }
  void ShowFirstChar(LONG offset) {
    const QTextBlock b = document()->findBlock(PositionOf(std::max<LONG>(0, offset)));
    // The scroll bar counts display lines: a wrapped line takes several.
    verticalScrollBar()->setValue(b.isValid() ? b.firstLineNumber() : 0);
  }

  // A batch gathered over time, as a chatty program's output is: painted once a frame at most.
  static constexpr bool kGathered = true;

  void Flush(bool gathered = false) {
    flushTimer_.stop();
    flushSoon_ = false;
    if (pending_.isEmpty()) return;
    const qsizetype known = bytes;
    QString add;
    add.swap(pending_);
    if (gathered) HoldPaint();
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    c.insertText(add);
    bytes = known;
    KeepScrollback();
    if (caretToEnd_) {
      caretToEnd_ = false;
      c.movePosition(QTextCursor::End);
      setTextCursor(c);
    }
    if (firstFromEnd_ >= 0) {
      const qsizetype fromEnd = std::exchange(firstFromEnd_, -1);
      ShowFirstChar(static_cast<LONG>(std::max<qsizetype>(0, Length() - fromEnd)));
    }
  }

  // A log that grows batch after batch is painted once a frame at most, not after every batch.
  void HoldPaint() {
    if (paintHeld_ || !sincePaint_.isValid() || sincePaint_.elapsed() >= kPaintMs) return;
    paintHeld_ = true;
    setUpdatesEnabled(false);
    QTimer::singleShot(kPaintMs - static_cast<int>(sincePaint_.elapsed()), this, [this] {
      paintHeld_ = false;
      setUpdatesEnabled(true);
    });
  }

  void SetScrollback(const MLESCROLLBACK& bound) {
    scrollLines_ = std::max<LONG>(0, bound.lines);
    scrollChars_ = std::max<LONG>(0, bound.chars);
    droppedLine_ = bound.droppedLine != nullptr ? QString::fromUtf8(bound.droppedLine) : QString();
    Flush();
    KeepScrollback();
  }

  // Past the bound, the oldest lines go until a tenth of it is free again, so that a log that
  // keeps growing is cut now and then rather than at every line; the line that says so comes
  // first, once.
  void KeepScrollback() {
    if (scrollLines_ <= 0) return;
    QTextDocument* d = document();
    const QTextBlock last = d->lastBlock();
    qsizetype lines = d->blockCount() - (last.length() == 1 ? 1 : 0);
    qsizetype chars = d->characterCount() - 1;
    if (lines <= scrollLines_ && chars <= scrollChars_) return;
    QTextBlock from = d->begin();
    const bool noted = from.text() == droppedLine_;
    if (noted) {
      from = from.next();
    } else {
      lines += 1;
      chars += droppedLine_.size() + 1;
    }
    const qsizetype keepLines = scrollLines_ - scrollLines_ / 10;
    const qsizetype keepChars = scrollChars_ - scrollChars_ / 10;
    qsizetype droppedBytes = 0;
    QTextBlock to = from;
    // The last line stays, however long it is.
    while (to.isValid() && to != last && (lines > keepLines || chars > keepChars)) {
      lines -= 1;
      chars -= to.length();
      droppedBytes += Utf8Length(to.text()) + 1;
      to = to.next();
    }
    if (to == from) return;
    const qsizetype known = bytes;
    // Nobody undoes the dropping, and the undo record would keep what went.
    const bool undo = d->isUndoRedoEnabled();
    d->setUndoRedoEnabled(false);
    QTextCursor c(d);
    c.beginEditBlock();
    c.setPosition(from.position());
    c.setPosition(to.position(), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    if (!noted) {
      c.setPosition(0);
      c.insertText(droppedLine_ + QLatin1Char('\n'));
    }
    c.endEditBlock();
    d->setUndoRedoEnabled(undo);
    bytes = known < 0 ? -1 : known - droppedBytes + (noted ? 0 : Utf8Length(droppedLine_) + 1);
  }

  // The position of a UTF-8 offset, and the other way round, found block by block from
  // whichever end is nearer: near the end of a long log, without a pass over all of it.
  int PositionOf(LONG offset) {
    Flush();
    QTextDocument* d = document();
    if (offset <= 0) return 0;
    const qsizetype total = Length();
    if (offset >= total) return d->characterCount() - 1;
    if (offset < total / 2) {
      qsizetype at = 0;
      for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        const qsizetype n = Utf8Length(t);
        if (offset <= at + n) return b.position() + PosFromOffset(t, offset - at);
        at += n + 1;
      }
      return d->characterCount() - 1;
    }
    qsizetype end = total;  // the offset at the end of the block's text
    for (QTextBlock b = d->lastBlock(); b.isValid(); b = b.previous()) {
      const QString t = b.text();
      const qsizetype start = end - Utf8Length(t);
      if (offset >= start) return b.position() + PosFromOffset(t, offset - start);
      end = start - 1;
    }
    return 0;
  }
  LONG OffsetOf(int pos) {
    Flush();
    QTextDocument* d = document();
    const QTextBlock b = d->findBlock(pos);
    if (!b.isValid()) return pos <= 0 ? 0 : static_cast<LONG>(Length());
    const auto inBlock = static_cast<qsizetype>(Utf8Length(b.text().left(pos - b.position())));
    if (b.blockNumber() < d->blockCount() / 2) {
      qsizetype at = 0;
      for (QTextBlock p = d->begin(); p != b; p = p.next()) at += Utf8Length(p.text()) + 1;
      return static_cast<LONG>(at + inBlock);
    }
    qsizetype start = Length() - Utf8Length(d->lastBlock().text());
    for (QTextBlock p = d->lastBlock(); p != b; p = p.previous())
      start -= Utf8Length(p.previous().text()) + 1;
    return static_cast<LONG>(start + inBlock);
  }
  // The text's length in UTF-8 bytes, pending text included.
  qsizetype Length() {
    if (bytes < 0) {
      Flush();
      bytes = MleText(this).toUtf8().size();
    }
    return bytes;
  }
  // Line marks: a cursor at the start of each marked line, which the document moves with the
  // text, so that a line broken before its text keeps the mark with the text; a line holds a
  // mark while one stands in it. A mark goes with its line when an edit removes the whole line.
  void EnableMarks() {
    if (margin_ != nullptr) return;
    margin_ = new MarkMargin(this);
    QObject::connect(this, &QPlainTextEdit::updateRequest, margin_, [this](const QRect& r, int dy) {
      if (dy != 0)
        margin_->scroll(0, dy);
      else
        margin_->update(0, r.y(), margin_->width(), r.height());
    });
    QObject::connect(document(), &QTextDocument::contentsChange, margin_,
                     [this](int at, int removed, int) {
                       MarksEdited(at, removed);
                       margin_->update();
                     });
    setViewportMargins(MarginWidth(), 0, 0, 0);
  }
  bool IsMarked(int line) const {
    for (const Mark& m : marks_)
      if (m.at.block().blockNumber() == line) return true;
    return false;
  }
  // Returns whether it was marked.
  bool SetMark(int line, bool on) {
    const bool was = IsMarked(line);
    const QTextBlock b = document()->findBlockByNumber(line);
    if (margin_ == nullptr || !b.isValid() || was == on) return was;
    if (on) {
      marks_.push_back({QTextCursor(b), b.position(), b.length() - 1});
    } else {
      std::erase_if(marks_, [line](const Mark& m) { return m.at.block().blockNumber() == line; });
    }
    margin_->update();
    return was;
  }
  std::vector<LONG> Marks() const {
    std::vector<LONG> lines;
    for (const Mark& m : marks_) lines.push_back(m.at.block().blockNumber());
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
  }
  void ClearMarks() {
    marks_.clear();
    if (margin_ != nullptr) margin_->update();
  }

  // The text is replaced: what waited would come after the new text.
  void DropPending() {
    flushTimer_.stop();
    pending_.clear();
    caretToEnd_ = false;
    firstFromEnd_ = -1;
  }

 protected:
  bool event(QEvent* e) override {
    if (e->isInputEvent()) Flush();
    return QPlainTextEdit::event(e);
  }
  bool viewportEvent(QEvent* e) override {
    if (e->type() == QEvent::Paint) sincePaint_.start();
    if (e->isInputEvent()) Flush();
    return QPlainTextEdit::viewportEvent(e);
  }
  void resizeEvent(QResizeEvent* e) override {
    QPlainTextEdit::resizeEvent(e);
    if (margin_ != nullptr) {
      const QRect r = contentsRect();
      margin_->setGeometry(r.left(), r.top(), MarginWidth(), r.height());
    }
  }
  void changeEvent(QEvent* e) override {
    QPlainTextEdit::changeEvent(e);
    if (margin_ != nullptr && e->type() == QEvent::FontChange) {
      setViewportMargins(MarginWidth(), 0, 0, 0);
      const QRect r = contentsRect();
      margin_->setGeometry(r.left(), r.top(), MarginWidth(), r.height());
    }
  }
  // Every paste and drop comes here: plain text only, and nothing from data without a format.
  bool canInsertFromMimeData(const QMimeData* source) const override {
    return PastableText(source).has_value();
  }
  void insertFromMimeData(const QMimeData* source) override {
    if (isReadOnly()) return;
    if (const auto text = PastableText(source)) insertPlainText(*text);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (OpenMenuByKey(this, e)) return;
    if (ForTheWindow(e)) return;
    QPlainTextEdit::keyPressEvent(e);
  }
  // The owner may show a menu of its own with the editing items; else they come alone.
  void contextMenuEvent(QContextMenuEvent* e) override {
    auto w = GetWindow(hwnd);
    if (!w) return;
    const auto x = static_cast<USHORT>(static_cast<SHORT>(e->pos().x()));
    const auto y = static_cast<USHORT>(static_cast<SHORT>(w->cy - 1 - e->pos().y()));
    if (auto o = GetWindow(OwnerOf(*w)))
      if (SendDirect(o, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(w->id), MLN_CONTEXTMENU),
                     MPFROM2SHORT(x, y)) != 0)
        return;
    QPlainTextEdit::contextMenuEvent(e);
  }

 private:
  // Short enough to look immediate, long enough to gather a chatty program's lines.
  static constexpr int kFlushMs = 20;
  static constexpr qsizetype kFlushLines = 1000;
  qsizetype pendingLines_ = 0;
  LONG scrollLines_ = 0;
  LONG scrollChars_ = 0;
  QString droppedLine_;
  QString pending_;
  QElapsedTimer pendingSince_;
  static constexpr int kPaintMs = 16;
  QElapsedTimer sincePaint_;
  bool paintHeld_ = false;
  bool caretToEnd_ = false;
  qsizetype firstFromEnd_ = -1;  // none
  bool flushSoon_ = false;
  QTimer flushTimer_;
  MarkMargin* margin_ = nullptr;
  // A mark, and where its line stood (start and length) before the latest edit.
  struct Mark {
    QTextCursor at;
    int start;
    int length;
  };
  std::vector<Mark> marks_;

  // After an edit that removed `removed` characters at `at`: the marks of lines it removed whole
  // go; every other one takes note of where its line now stands.
  void MarksEdited(int at, int removed) {
    if (removed > 0)
      std::erase_if(marks_, [&](const Mark& m) {
        return m.start >= at && m.start + m.length < at + removed;
      });
    for (Mark& m : marks_) {
      const QTextBlock b = m.at.block();
      m.start = b.position();
      m.length = b.length() - 1;
    }
  }

  int MarginWidth() const { return fontMetrics().height() + 4; }
};

MarkMargin::MarkMargin(MleWidget* edit) : QWidget(edit), edit_(edit) {
  setObjectName(QStringLiteral("lineMarks"));
  setCursor(Qt::PointingHandCursor);
}

void MarkMargin::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(e->rect(), palette().color(QPalette::Window));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 0, 0));
  const std::vector<LONG> marked = edit_->Marks();
  const int d = std::max(4, edit_->fontMetrics().height() * 2 / 3);
  for (QTextBlock b = edit_->firstVisibleBlock(); b.isValid(); b = b.next()) {
    const QRectF r = edit_->blockBoundingGeometry(b).translated(edit_->contentOffset());
    if (r.top() > height()) break;
    if (!b.isVisible() || !std::binary_search(marked.begin(), marked.end(), b.blockNumber()))
      continue;
    const double lineHeight = edit_->fontMetrics().height();
    p.drawEllipse(QRectF((width() - d) / 2.0, r.top() + (lineHeight - d) / 2.0, d, d));
  }
}

// A click beside a line marks or unmarks it. The margin and the text start at the same height.
void MarkMargin::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const double y = e->position().y();
  for (QTextBlock b = edit_->firstVisibleBlock(); b.isValid(); b = b.next()) {
    const QRectF r = edit_->blockBoundingGeometry(b).translated(edit_->contentOffset());
    if (r.top() > y) break;
    if (b.isVisible() && y < r.bottom()) {
      edit_->SetMark(b.blockNumber(), !edit_->IsMarked(b.blockNumber()));
      return;
    }
  }
}

class StaticWidget : public QLabel, public HasHwnd {
 public:
  using QLabel::QLabel;
};

// Multi-line edit offsets count UTF-8 bytes of the text with "\n" line breaks.
int PosFromOffset(const QString& text, LONG offset) {
  if (offset <= 0) return 0;
  LONG bytes = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (bytes >= offset) return static_cast<int>(i);
    bytes += Utf8Bytes(text, i);
  }
  return static_cast<int>(text.size());
}

}  // namespace

QString MleText(const QPlainTextEdit* edit) {
  QString text = edit->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

namespace {

QPlainTextEdit* Mle(const Window& w) {
  return static_cast<QPlainTextEdit*>(w.widget.data());
}

MRESULT MleProc(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* e = static_cast<MleWidget*>(Mle(*w));
  if (e == nullptr) return 0;
  // Appends at the end, the length and the caret's move to the end can wait for the pending
  // text; everything else sees it in the text.
  if (msg != MLM_SETIMPORTEXPORT && msg != MLM_FORMAT && msg != MLM_IMPORT &&
      msg != MLM_QUERYTEXTLENGTH && msg != MLM_SETSEL && msg != MLM_SETFIRSTCHAR)
    e->Flush();
  // The whole text only for the messages that need it.
  std::optional<QString> whole;
  auto text = [&]() -> const QString& {
    if (!whole) {
      e->Flush();
      whole = MleText(e);
    }
    return *whole;
  };
  auto length = [&] { return static_cast<LONG>(e->Length()); };
  auto position = [&](LONG offset) { return e->PositionOf(offset); };
  switch (msg) {
    case MLM_SETIMPORTEXPORT:
      w->ieBuffer = static_cast<char*>(PVOIDFROMMP(mp1));
      w->ieSize = LONGFROMMP(mp2);
      return TRUE;
    case MLM_FORMAT:
      w->mleFormat = LONGFROMMP(mp1);
      return TRUE;
    case MLM_ENABLEREFRESH:
      return TRUE;  // the pending text is in by now
    case MLM_IMPORT: {
      auto* ipt = static_cast<LONG*>(PVOIDFROMMP(mp1));
      if (ipt == nullptr || w->ieBuffer == nullptr) return 0;
      const ULONG n = std::min<ULONG>(LONGFROMMP(mp2), w->ieSize);
      // Up to the first NUL, if any: a text buffer may be larger than its text.
      const QByteArrayView given(
          w->ieBuffer, static_cast<qsizetype>(strnlen(w->ieBuffer, static_cast<std::size_t>(n))));
      QString add;
      QByteArray utf8;
      if (!given.contains('\r') && given.isValidUtf8()) {
        // The common case, a line of output: taken as it is.
        add = QString::fromUtf8(given);
        utf8 = QByteArray::fromRawData(given.data(), given.size());
      } else {
        QByteArray bytes = given.toByteArray();
        bytes.replace("\r\n", "\n");
        if (w->mleFormat != MLFIE_NOTRANS) bytes.replace('\r', '\n');
        add = QString::fromUtf8(bytes);
        utf8 = add.toUtf8();
      }
      if (w->mleLimit >= 0) {
        const LONG room = w->mleLimit - length();
        if (room <= 0) return 0;
        if (utf8.size() > room) {
          utf8.truncate(static_cast<qsizetype>(BoundaryAtOrBefore(
              std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
              static_cast<std::size_t>(room))));
          add = QString::fromUtf8(utf8);
        }
      }
      const LONG before = length();
      if (*ipt >= before) {
        e->AppendLater(add, utf8.size());
        *ipt = length();
        return static_cast<MRESULT>(n);
      }
      // Text put in above the end keeps the end in view where it was; offsets and the length
      // follow from the bytes put in, without a pass over the whole text.
      const LONG at = std::max<LONG>(0, *ipt);
      QScrollBar* bar = e->verticalScrollBar();
      const bool endInView = bar->value() == bar->maximum();
      QTextCursor c(e->document());
      c.setPosition(position(at));
      c.insertText(add);
      e->bytes = before + utf8.size();
      *ipt = at + static_cast<LONG>(utf8.size());
      e->KeepScrollback();
      if (endInView) bar->setValue(bar->maximum());
      return static_cast<MRESULT>(n);
    }
    case MLM_EXPORT: {
      auto* ipt = static_cast<LONG*>(PVOIDFROMMP(mp1));
      auto* pcb = static_cast<ULONG*>(PVOIDFROMMP(mp2));
      if (ipt == nullptr || pcb == nullptr || w->ieBuffer == nullptr) return 0;
      const QByteArray all = text().toUtf8();
      ULONG room = std::min(*pcb, w->ieSize);
      LONG from = std::clamp<LONG>(*ipt, 0, static_cast<LONG>(all.size()));
      ULONG written = 0;
      LONG at = from;
      while (at < all.size()) {
        const char c = all[at];
        if (c == '\n' && w->mleFormat == MLFIE_WINFMT) {
          if (written + 2 > room) break;
          w->ieBuffer[written++] = '\r';
          w->ieBuffer[written++] = '\n';
          ++at;
          continue;
        }
        // A whole character or nothing.
        int len = 1;
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0xF0)
          len = 4;
        else if (u >= 0xE0)
          len = 3;
        else if (u >= 0xC0)
          len = 2;
        if (written + len > room) break;
        for (int i = 0; i < len && at < all.size(); ++i) w->ieBuffer[written++] = all[at++];
      }
      *pcb -= std::min<ULONG>(*pcb, static_cast<ULONG>(at - from));
      *ipt = at;
      return written;
    }
    case MLM_QUERYTEXTLENGTH:
      return static_cast<MRESULT>(length());
    case MLM_QUERYFORMATTEXTLENGTH: {
      const QByteArray all = text().toUtf8();
      const LONG from =
          std::clamp<LONG>(static_cast<LONG>(LONGFROMMP(mp1)), 0, static_cast<LONG>(all.size()));
      LONG count = static_cast<LONG>(LONGFROMMP(mp2));
      if (count < 0 || from + count > all.size()) count = static_cast<LONG>(all.size()) - from;
      LONG n = count;
      if (w->mleFormat == MLFIE_WINFMT) n += static_cast<LONG>(all.mid(from, count).count('\n'));
      return static_cast<MRESULT>(n);
    }
    case MLM_QUERYLINECOUNT:
      return static_cast<MRESULT>(e->document()->blockCount());
    case MLM_CHARFROMLINE: {
      const QTextBlock b = e->document()->findBlockByNumber(static_cast<int>(LONGFROMMP(mp1)));
      return b.isValid() ? static_cast<MRESULT>(e->OffsetOf(b.position())) : 0;
    }
    case MLM_LINEFROMCHAR:
      return static_cast<MRESULT>(
          e->document()->findBlock(position(static_cast<LONG>(LONGFROMMP(mp1)))).blockNumber());
    case MLM_SETFIRSTCHAR: {
      const LONG off = static_cast<LONG>(LONGFROMMP(mp1));
      if (e->HasPending())
        e->FirstCharLater(std::max<qsizetype>(0, e->Length() - std::max<LONG>(0, off)));
      else
        e->ShowFirstChar(off);
      return TRUE;
    }
    case MLM_QUERYFIRSTCHAR: {
      const QTextBlock b = e->document()->findBlockByLineNumber(e->verticalScrollBar()->value());
      return b.isValid() ? static_cast<MRESULT>(e->OffsetOf(b.position())) : 0;
    }
    case MLM_SETSEL: {
      if (e->HasPending() && static_cast<LONG>(LONGFROMMP(mp1)) >= length() &&
          static_cast<LONG>(LONGFROMMP(mp2)) >= length()) {
        e->CaretToEndLater();
        return TRUE;
      }
      e->Flush();
      QTextCursor c(e->document());
      c.setPosition(position(static_cast<LONG>(LONGFROMMP(mp1))));
      c.setPosition(position(static_cast<LONG>(LONGFROMMP(mp2))), QTextCursor::KeepAnchor);
      e->setTextCursor(c);
      return TRUE;
    }
    case MLM_QUERYSEL: {
      const QTextCursor c = e->textCursor();
      int pos;
      switch (SHORT1FROMMP(mp1)) {
        case MLFQS_MINSEL:
          pos = c.selectionStart();
          break;
        case MLFQS_MAXSEL:
          pos = c.selectionEnd();
          break;
        case MLFQS_ANCHORSEL:
          pos = c.anchor();
          break;
        default:
          pos = c.position();
          break;
      }
      return static_cast<MRESULT>(e->OffsetOf(pos));
    }
    case MLM_CLEAR:
    case MLM_CUT: {
      QTextCursor c = e->textCursor();
      if (msg == MLM_CUT)
        e->cut();
      else
        c.removeSelectedText();
      return TRUE;
    }
    case MLM_COPY:
      e->copy();
      return TRUE;
    case MLM_PASTE:
      e->paste();
      e->KeepScrollback();
      return TRUE;
    case MLM_INSERT: {
      QTextCursor c = e->textCursor();
      c.insertText(FromUtf8(static_cast<const char*>(PVOIDFROMMP(mp1))));
      e->KeepScrollback();
      return TRUE;
    }
    case MLM_SETSCROLLBACK:
      if (const auto* bound = static_cast<const MLESCROLLBACK*>(PVOIDFROMMP(mp1)))
        e->SetScrollback(*bound);
      return TRUE;
    case MLM_DELETE: {
      QTextCursor c(e->document());
      const LONG from = static_cast<LONG>(LONGFROMMP(mp1));
      c.setPosition(position(from));
      c.setPosition(position(from + static_cast<LONG>(LONGFROMMP(mp2))), QTextCursor::KeepAnchor);
      c.removeSelectedText();
      return TRUE;
    }
    case MLM_SETTEXTCOLOR:
      w->fgColor = static_cast<LONG>(LONGFROMMP(mp1));
      ApplyColors(w);
      return TRUE;
    case MLM_QUERYTEXTCOLOR:
      return static_cast<MRESULT>(static_cast<std::intptr_t>(w->fgColor));
    case MLM_SETBACKCOLOR:
      w->bgColor = static_cast<LONG>(LONGFROMMP(mp1));
      ApplyColors(w);
      return TRUE;
    case MLM_QUERYBACKCOLOR:
      return static_cast<MRESULT>(static_cast<std::intptr_t>(w->bgColor));
    case MLM_SETREADONLY: {
      const bool was = e->isReadOnly();
      e->setReadOnly(LONGFROMMP(mp1) != 0);
      return was;
    }
    case MLM_QUERYREADONLY:
      return e->isReadOnly();
    case MLM_SETTEXTLIMIT:
      w->mleLimit = static_cast<LONG>(LONGFROMMP(mp1));
      return TRUE;
    case MLM_QUERYTEXTLIMIT:
      return static_cast<MRESULT>(static_cast<std::intptr_t>(w->mleLimit));
    case MLM_QUERYCHANGED:
      return e->document()->isModified();
    case MLM_SETCHANGED: {
      const bool was = e->document()->isModified();
      e->document()->setModified(LONGFROMMP(mp1) != 0);
      return was;
    }
    case MLM_SETLINEMARK:
      return e->SetMark(static_cast<int>(LONGFROMMP(mp1)), LONGFROMMP(mp2) != 0);
    case MLM_QUERYLINEMARK:
      return e->IsMarked(static_cast<int>(LONGFROMMP(mp1)));
    case MLM_QUERYLINEMARKS: {
      std::vector<LONG> marks = e->Marks();
      const auto count = static_cast<MRESULT>(marks.size());
      if (auto* out = static_cast<std::vector<LONG>*>(PVOIDFROMMP(mp1))) *out = std::move(marks);
      return count;
    }
    default:
      return WinDefWindowProc(w->hwnd, msg, mp1, mp2);
  }
}

MRESULT Index(int i) {
  return static_cast<MRESULT>(static_cast<std::intptr_t>(i));
}

MRESULT ListProc(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* l = static_cast<QListWidget*>(w->widget.data());
  if (l == nullptr) return 0;
  const auto index = static_cast<SHORT>(SHORT1FROMMP(mp1));
  switch (msg) {
    case LM_QUERYITEMCOUNT:
      return Index(l->count());
    case LM_INSERTITEM: {
      const QString t = FromUtf8(static_cast<const char*>(PVOIDFROMMP(mp2)));
      int at = l->count();
      if (index == LIT_SORTASCENDING || index == LIT_SORTDESCENDING) {
        at = 0;
        while (at < l->count() &&
               (index == LIT_SORTASCENDING ? l->item(at)->text() < t : l->item(at)->text() > t))
          ++at;
      } else if (index >= 0 && index < l->count()) {
        at = index;
      }
      l->insertItem(at, t);
      return Index(at);
    }
    case LM_DELETEITEM:
      if (index < 0 || index >= l->count()) return Index(l->count());
      delete l->takeItem(index);
      return Index(l->count());
    case LM_DELETEALL:
      l->clear();
      return TRUE;
    case LM_SELECTITEM:
      if (index == LIT_NONE) {
        l->clearSelection();
        return TRUE;
      }
      if (index < 0 || index >= l->count()) return FALSE;
      if (LONGFROMMP(mp2) != 0)
        l->setCurrentRow(index);
      else
        l->item(index)->setSelected(false);
      return TRUE;
    case LM_QUERYSELECTION: {
      // mp1: LIT_FIRST, or the index after which to look.
      const int after = index == LIT_FIRST ? -1 : index;
      for (int i = after + 1; i < l->count(); ++i)
        if (l->item(i)->isSelected()) return Index(i);
      return Index(LIT_NONE);
    }
    case LM_SETITEMTEXT:
      if (index < 0 || index >= l->count()) return FALSE;
      l->item(index)->setText(FromUtf8(static_cast<const char*>(PVOIDFROMMP(mp2))));
      return TRUE;
    case LM_QUERYITEMTEXTLENGTH:
      if (index < 0 || index >= l->count()) return Index(LIT_NONE);
      return Index(static_cast<int>(l->item(index)->text().toUtf8().size()));
    case LM_QUERYITEMTEXT: {
      auto* buf = static_cast<char*>(PVOIDFROMMP(mp2));
      const LONG cch = SHORT2FROMMP(mp1);
      if (index < 0 || index >= l->count()) {
        if (buf != nullptr && cch > 0) *buf = '\0';
        return 0;
      }
      LONG n = 0;
      CopyOut(l->item(index)->text().toStdString(), cch, buf, &n);
      return Index(n);
    }
    case LM_SETTOPINDEX:
      if (index >= 0 && index < l->count())
        l->scrollToItem(l->item(index), QAbstractItemView::PositionAtTop);
      return TRUE;
    case LM_QUERYTOPINDEX: {
      auto* item = l->itemAt(0, 0);
      return Index(item != nullptr ? l->row(item) : LIT_NONE);
    }
    default:
      return WinDefWindowProc(w->hwnd, msg, mp1, mp2);
  }
}

MRESULT EntryProc(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* e = static_cast<QLineEdit*>(w->widget.data());
  if (e == nullptr) return 0;
  switch (msg) {
    case EM_SETTEXTLIMIT:
      e->setMaxLength(std::max<int>(0, SHORT1FROMMP(mp1)));
      return TRUE;
    case EM_SETSEL:
      e->setSelection(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) - SHORT1FROMMP(mp1));
      return TRUE;
    case EM_QUERYSEL: {
      const int s = e->selectionStart() < 0 ? e->cursorPosition() : e->selectionStart();
      return MPFROM2SHORT(static_cast<USHORT>(s),
                          static_cast<USHORT>(s + e->selectedText().size()));
    }
    case EM_QUERYCHANGED: {
      const bool changed = e->isModified();
      e->setModified(false);
      return changed;
    }
    case EM_SETREADONLY: {
      const bool was = e->isReadOnly();
      e->setReadOnly(LONGFROMMP(mp1) != 0);
      return was;
    }
    case EM_QUERYREADONLY:
      return e->isReadOnly();
    default:
      return WinDefWindowProc(w->hwnd, msg, mp1, mp2);
  }
}

QColor ColorOf(LONG clr) {
  if (clr >= 0x1000000) return QColor(static_cast<QRgb>(clr & 0xFFFFFF));  // PP_*COLOR: RGB
  return QColor(RgbOf(clr));
}

}  // namespace

void ApplyColors(const std::shared_ptr<Window>& w) {
  QWidget* qw = w->widget;
  if (qw == nullptr) return;
  QPalette pal = qw->palette();
  if (w->fgColor != CLR_DEFAULT) {
    const QColor c = ColorOf(w->fgColor);
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::ButtonText, c);
    pal.setColor(QPalette::Text, c);
  }
  if (w->bgColor != CLR_DEFAULT) {
    const QColor c = ColorOf(w->bgColor);
    pal.setColor(QPalette::Base, c);
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Button, c);
    // A text area paints its own background, the base colour, over all of it: filled as well,
    // the whole area would be painted twice at every paint.
    if (w->kind != WKind::Mle) qw->setAutoFillBackground(true);
  }
  qw->setPalette(pal);
}

QWidget* MakeControlWidget(const std::shared_ptr<Window>& w, QWidget* parent) {
  const HWND hwnd = w->hwnd;
  switch (w->kind) {
    case WKind::Entry: {
      auto* e = new EntryWidget(parent);
      e->hwnd = hwnd;
      e->setMaxLength(32);  // the old fields' default; callers raise it with EM_SETTEXTLIMIT
      e->setText(QString::fromStdString(w->text));
      e->setTextMargins(0, 0, 0, 0);
      e->setFrame((w->style & ES_MARGIN) != 0);
      if (w->style & ES_READONLY) e->setReadOnly(true);
      if (w->style & ES_UNREADABLE) e->setEchoMode(QLineEdit::Password);
      if (w->style & ES_RIGHT)
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      else if (w->style & ES_CENTER)
        e->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
      return e;
    }
    case WKind::Button: {
      auto* b = new ButtonWidget(Mnemonic(w->text), parent);
      b->hwnd = hwnd;
      KeepMnemonicForTheWindow(b);
      b->setAutoDefault(false);
      b->setDefault(false);
      if (w->style & BS_NOPOINTERFOCUS) b->setFocusPolicy(Qt::TabFocus);
      QObject::connect(b, &QPushButton::clicked, [hwnd] {
        auto c = GetWindow(hwnd);
        if (!c) return;
        if (auto o = GetWindow(OwnerOf(*c)))
          SendDirect(o, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(c->id)),
                     MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
      });
      return b;
    }
    case WKind::Static: {
      auto* s = new StaticWidget(parent);
      s->hwnd = hwnd;
      s->setText(QString::fromStdString(w->text).remove('~'));
      s->setTextFormat(Qt::PlainText);
      Qt::Alignment a = Qt::AlignTop;
      if (w->style & DT_CENTER)
        a |= Qt::AlignHCenter;
      else if (w->style & DT_RIGHT)
        a |= Qt::AlignRight;
      else
        a |= Qt::AlignLeft;
      if (w->style & DT_VCENTER) a = (a & ~Qt::AlignTop) | Qt::AlignVCenter;
      s->setAlignment(a);
      s->setWordWrap((w->style & DT_WORDBREAK) != 0);
      return s;
    }
    case WKind::List: {
      auto* l = new ListWidget(parent);
      l->hwnd = hwnd;
      l->setSelectionMode((w->style & LS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                      : QAbstractItemView::SingleSelection);
      // Not itemActivated: desktops that open on a single click would make every click an Enter.
      QObject::connect(l, &QListWidget::itemDoubleClicked,
                       [hwnd](QListWidgetItem*) { Notify(hwnd, LN_ENTER); });
      QObject::connect(l, &QListWidget::currentRowChanged,
                       [hwnd](int) { Notify(hwnd, LN_SELECT); });
      return l;
    }
    case WKind::Mle: {
      auto* m = new MleWidget(parent);
      m->hwnd = hwnd;
      m->setPlainText(QString::fromStdString(w->text));
      m->setLineWrapMode((w->style & MLS_WORDWRAP) ? QPlainTextEdit::WidgetWidth
                                                   : QPlainTextEdit::NoWrap);
      m->setVerticalScrollBarPolicy((w->style & MLS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                             : Qt::ScrollBarAlwaysOff);
      m->setHorizontalScrollBarPolicy((w->style & MLS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                               : Qt::ScrollBarAlwaysOff);
      if (!(w->style & MLS_BORDER)) m->setFrameShape(QFrame::NoFrame);
      m->setReadOnly((w->style & MLS_READONLY) != 0);
      // Nobody can undo in a read-only area: its edits need no record.
      if (w->style & MLS_READONLY) m->setUndoRedoEnabled(false);
      m->setTabChangesFocus((w->style & MLS_IGNORETAB) != 0);
      if (w->style & MLS_LINEMARKS) m->EnableMarks();
      return m;
    }
    default:
      return nullptr;
  }
}

void SetControlText(const std::shared_ptr<Window>& w) {
  QWidget* qw = w->widget;
  if (qw == nullptr) return;
  const QString t = QString::fromStdString(w->text);
  switch (w->kind) {
    case WKind::Entry:
      static_cast<QLineEdit*>(qw)->setText(t);
      break;
    case WKind::Button:
      static_cast<QPushButton*>(qw)->setText(Mnemonic(w->text));
      KeepMnemonicForTheWindow(static_cast<QPushButton*>(qw));
      break;
    case WKind::Static:
      static_cast<QLabel*>(qw)->setText(QString(t).remove('~'));
      break;
    case WKind::Mle: {
      auto* m = static_cast<MleWidget*>(qw);
      m->DropPending();
      m->ClearMarks();
      m->setPlainText(t);
      m->KeepScrollback();
      break;
    }
    default:
      break;
  }
}

std::string QueryControlText(const std::shared_ptr<Window>& w) {
  QWidget* qw = w->widget;
  if (qw == nullptr) return w->text;
  switch (w->kind) {
    case WKind::Entry:
      return static_cast<QLineEdit*>(qw)->text().toStdString();
    case WKind::Mle: {
      auto* m = static_cast<MleWidget*>(qw);
      m->Flush();
      return MleText(m).toStdString();
    }
    default:
      return w->text;
  }
}

MRESULT ControlProc(const std::shared_ptr<Window>& w, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (w->kind) {
    case WKind::Entry:
      return EntryProc(w, msg, mp1, mp2);
    case WKind::List:
      return ListProc(w, msg, mp1, mp2);
    case WKind::Mle:
      return MleProc(w, msg, mp1, mp2);
    default:
      return WinDefWindowProc(w->hwnd, msg, mp1, mp2);
  }
}

bool MleTextWaiting(HWND hwndMle) {
  auto* e = dynamic_cast<MleWidget*>(WidgetOf(hwndMle));
  return e != nullptr && e->HasPending();
}

}  // namespace devodid::pm
