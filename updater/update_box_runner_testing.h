// Test seam of the updater's box runner: instead of exec(), an answerer sees the box and
// says which of its buttons is clicked (-1: closed without a button), or that it runs for
// real (under a modal driver).
#pragma once

#include <QMessageBox>

#include <functional>

constexpr int kUpdateBoxRunForReal = -2;
using UpdateBoxAnswerer = std::function<int(const QMessageBox&)>;

// An empty answerer restores exec().
void updateBoxTestingSetAnswerer(UpdateBoxAnswerer answerer);
