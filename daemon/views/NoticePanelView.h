#pragma once

struct NoticeContent;

// The notice panel as the controller sees it: one notice at a time at the top right of the
// screen, each replacing the one before and closing by itself after a while.
class NoticePanelView {
public:
    virtual ~NoticePanelView() = default;

    virtual void showNotice(const NoticeContent& content) = 0;
};
