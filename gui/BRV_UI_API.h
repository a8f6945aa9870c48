#pragma once

#include <QString>

class QWidget;

namespace brv {

// Puts a window into the always-on-top band or takes it out, keeping its place and size. A shown window stays
// shown (and a modal loop in it goes on).
void SetTopMost(QWidget& window, bool on);
bool IsTopMost(const QWidget& window);

// The folder picker, limited to folders, opened on the start folder (the picker's own choice when empty).
// Goes through the process's prompter, so tests script the choice. The chosen folder's path, or the empty
// text when the user cancels.
QString BrowseForFolder(const QString& startFolder, QWidget* owner, const QString& title);

} // namespace brv
