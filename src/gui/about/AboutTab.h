#pragma once

#include <QString>
#include <QTabWidget>
#include <QWidget>

namespace gui {

// The "About" page: icon, name, version, links, the build information, and
// buttons to copy it and to show the licence. Reads appIcon, so loadIcon must
// have run. Fixed once built. The tab widget is not used.
QWidget* NewAboutTab(QTabWidget* tabWidget);

// The build information as HTML, with a fallback for every empty value; an
// empty build date becomes the current local time (RFC 1123).
QString aboutHTML();

// Puts the build information on the clipboard as five plain lines.
void copyBuildInfo();

// Shows the licence in a modal dialog over `parent` until it is closed.
void showLicenseDialog(QWidget* parent);

}  // namespace gui
