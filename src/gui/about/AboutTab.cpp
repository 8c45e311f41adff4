/*
 * Builds a page of build facts and the two actions that go with it. Small helpers turn the
 * buildinfo values into text with fallbacks; the HTML list, the version label and the clipboard
 * text all draw on them and so agree. The page is filled once, and its buttons call copyBuildInfo
 * and showLicenseDialog when clicked.
 */
#include "gui/about/AboutTab.h"

#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <string_view>

#include "buildinfo/BuildInfo.h"
#include "gui/AppIcon.h"
#include "platform/Environment.h"

namespace gui {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString valueOr(std::string_view value, const char* fallback) {
  if (value.empty()) return QString::fromUtf8(fallback);
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QString appVersion() { return valueOr(buildinfo::AppVersion, "0.0.0"); }
QString build() { return valueOr(buildinfo::Build, "unknown"); }
QString gitCommit() { return valueOr(buildinfo::GitCommit, "unknown"); }

// The compiler that built this program, as it names itself.
QString toolchainName() {
#if defined(__clang__)
  // Clang is tested for first because it also defines the macros that identify GCC.
  return "Clang";
#else
  return "GCC";
#endif
}

QString toolchainVersion() {
#if defined(__clang__)
  return __clang_version__;
#else
  return __VERSION__;
#endif
}

QString targetPlatform() { return QString("%1/%2").arg(platform::OperatingSystemName(), platform::ArchitectureName()); }

}  // namespace

QString aboutHTML() {
  // The empty fallback keeps a missing date recognisable, so that the next line can fill it in.
  QString built = valueOr(buildinfo::BuildDate, "");
  if (built.isEmpty()) built = QDateTime::currentDateTime().toString("ddd, dd MMM yyyy HH:mm:ss t");

  const auto item = [](const QString& label, const QString& value) {
    return "  <li><b>" + label + "</b> " + value + "</li>\n";
  };
  // The adjacent literals merge into one before the first plus, whose right side is a QString from
  // item; that makes the whole chain QString concatenation.
  return "\n"
         "<style>ul{margin:0 0 0 1.1em; padding:0} li{margin:0.2em 0}</style>\n"
         "<p><b>Tarnwick</b> \u2014 desktop cleaner and disk analyzer for Windows.</p>\n"
         "<ul>\n" +
         item("Version:", appVersion()) + item("Build:", build()) + item("Commit:", gitCommit()) +
         item("Lines of code:", valueOr(buildinfo::Lines, "n/a")) +
         item("Compiler:", toolchainName() + " " + toolchainVersion()) + item("Platform:", targetPlatform()) +
         item("Built:", built) + "</ul>\n";
}

void copyBuildInfo() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  // Line count and build date are left out here; compiler and platform share the last line, in the
  // form "GCC: version system/architecture".
  const QString text = "Tarnwick\nVersion: " + appVersion() + "\nBuild: " + build() + "\nCommit: " + gitCommit() +
                       "\n" + toolchainName() + ": " + toolchainVersion() + " " + targetPlatform();
  clipboard->setText(text, QClipboard::Clipboard);
}

void showLicenseDialog(QWidget* parent) {
  // The dialog lives on the stack: exec blocks until it is closed, and its destructor then deletes
  // the widgets that its layout has taken in.
  QDialog dialog(parent);
  dialog.setWindowTitle("License");
  dialog.setModal(true);

  auto* layout = new QVBoxLayout();
  dialog.setLayout(layout);
  auto* text = new QPlainTextEdit();
  text->setReadOnly(true);
  // Set as plain text, so characters such as < and & in the licence appear as they are.
  text->setPlainText(
      QString::fromUtf8(buildinfo::LicenseText.data(), static_cast<qsizetype>(buildinfo::LicenseText.size())));
  layout->addWidget(text);

  auto* buttonRow = new QHBoxLayout();
  // The stretch takes the free width and pushes the button to the right edge.
  buttonRow->addStretch();
  auto* closeButton = new QPushButton("Close");
  buttonRow->addWidget(closeButton);
  layout->addLayout(buttonRow);
  // Accepting ends the exec call below, which lets this function return.
  QObject::connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::accept);

  dialog.resize(640, 480);
  dialog.exec();
}

QWidget* NewAboutTab(QTabWidget* /*tabWidget*/) {
  auto* page = new QWidget();
  auto* layout = new QVBoxLayout();
  layout->setContentsMargins(18, 18, 18, 18);
  layout->setSpacing(12);
  // With the layout set on the page, the widgets added to it or to its nested layouts become the
  // page's children and are deleted with it.
  page->setLayout(layout);

  auto* header = new QHBoxLayout();
  header->setSpacing(10);
  auto* iconLabel = new QLabel();
  // The fixed size keeps the titles in place even when there is no icon and the label stays blank.
  iconLabel->setFixedSize(48, 48);
  if (!appIcon.isNull()) iconLabel->setPixmap(appIcon.pixmap(48, 48));
  header->addWidget(iconLabel);

  auto* titles = new QVBoxLayout();
  auto* title = new QLabel("<b style='font-size:16px'>Tarnwick</b>");
  title->setTextFormat(Qt::RichText);
  // Lets the user select the text with the mouse and copy it.
  title->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* version = new QLabel("Version " + appVersion());
  version->setTextInteractionFlags(Qt::TextSelectableByMouse);
  titles->addWidget(title);
  titles->addWidget(version);
  header->addLayout(titles);
  header->addStretch();
  layout->addLayout(header);

  auto* links = new QLabel(
      "<a href=\"https://www.qt.io/\">Powered by Qt</a> &nbsp;\u2022&nbsp; "
      "<a href=\"https://github.com/tarnwick/tarnwick\">Project homepage</a>");
  links->setTextFormat(Qt::RichText);
  // Without this the label would only emit a signal on a click; with it, the link opens in the
  // system's browser.
  links->setOpenExternalLinks(true);
  layout->addWidget(links);

  auto* buildInformation = new QTextBrowser();
  buildInformation->setReadOnly(true);
  // A text browser otherwise tries to load a clicked link into itself.
  buildInformation->setOpenExternalLinks(true);
  buildInformation->setMinimumHeight(220);
  buildInformation->setHtml(aboutHTML());
  // The stretch factor gives this widget the spare height, so the header and the buttons keep
  // theirs.
  layout->addWidget(buildInformation, 1);

  auto* buttonRow = new QHBoxLayout();
  // Together with the stretch after the buttons, this centres them.
  buttonRow->addStretch();
  auto* copyButton = new QPushButton("Copy build info");
  auto* licenseButton = new QPushButton("License\u2026");
  buttonRow->addWidget(copyButton);
  buttonRow->addWidget(licenseButton);
  buttonRow->addStretch();
  layout->addLayout(buttonRow);

  // Passing the page as context ends the connection when the page is destroyed, so the second
  // handler never uses a dead parent.
  QObject::connect(copyButton, &QPushButton::clicked, page, [] { copyBuildInfo(); });
  QObject::connect(licenseButton, &QPushButton::clicked, page, [page] { showLicenseDialog(page); });
  return page;
}

}  // namespace gui
