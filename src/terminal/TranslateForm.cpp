/*
 * Translates a window's captions from the text table. The title and each named child's caption are
 * looked up under the group (classId or the window's object name), with the current caption as the
 * default, and written back when the table gives a non-empty text. Caption and SetCaption test the
 * same kinds in the same order, so a tab page is read and written through its tab widget before
 * any other check. A scope guard switches redrawing off for the whole pass.
 */
#include "TranslateForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include "records/SysResources.h"
#include "terminal/TextBridge.h"

namespace {

// Redrawing is suspended while the texts change, and resumed also on an exception.
class TUpdatesSuspended
{
public:
    // Remembers the previous state, so a nested suspension restores it rather than forcing updates
    // on.
    explicit TUpdatesSuspended(QWidget* w)
        : m_widget(w),
          m_was(w->updatesEnabled())
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~TUpdatesSuspended() { m_widget->setUpdatesEnabled(m_was); }
    TUpdatesSuspended(const TUpdatesSuspended&) = delete;
    TUpdatesSuspended& operator=(const TUpdatesSuspended&) = delete;

private:
    QWidget* m_widget;
    bool m_was;
};

// The tab widget showing this page, with its index, when the object is a tab page.
QTabWidget* TabOfPage(QObject* object, int& index)
{
    auto* page = qobject_cast<QWidget*>(object);
    if (!page || !page->parentWidget())
        return nullptr;
    // A tab page's parent is the tab widget's internal stack, so the tab widget is the
    // grandparent.
    auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
    if (!tabs)
        return nullptr;
    index = tabs->indexOf(page);
    // indexOf gives -1 when the grandparent is a tab widget but the object is not one of its
    // pages.
    return index >= 0 ? tabs : nullptr;
}

// Reads the caption of a component that has one; false for the others.
bool Caption(QObject* o, QString& text)
{
    int tab = -1;
    if (auto* tabs = TabOfPage(o, tab)) {
        text = tabs->tabText(tab);
        return true;
    }
    if (auto* l = qobject_cast<QLabel*>(o)) {
        text = l->text();
        return true;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        text = b->text();
        return true;
    }
    if (auto* g = qobject_cast<QGroupBox*>(o)) {
        text = g->title();
        return true;
    }
    if (auto* m = qobject_cast<QMenu*>(o)) {
        text = m->title();
        return true;
    }
    if (auto* a = qobject_cast<QAction*>(o)) {
        text = a->text();
        return true;
    }
    return false;
}

void SetCaption(QObject* o, const QString& text)
{
    int tab = -1;
    if (auto* tabs = TabOfPage(o, tab))
        tabs->setTabText(tab, text);
    else if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(o))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        g->setTitle(text);
    else if (auto* m = qobject_cast<QMenu*>(o))
        m->setTitle(text);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setText(text);
}

bool ShowsAnAction(QObject* o)
{
    // A tool button with a default action takes its text from that action, and the action is
    // translated on its own.
    auto* b = qobject_cast<QToolButton*>(o);
    return b && b->defaultAction();
}

} // namespace

void SetTag(QObject* object, int tag)
{
    object->setProperty("tag", tag);
}

int Tag(const QObject* object)
{
    const QVariant v = object->property("tag");
    // Objects that were never tagged read 0, so only an explicit tag excludes them.
    return v.isValid() ? v.toInt() : 0;
}

void TranslateForm(TSYSResources& res, QWidget* form, const std::string& classId)
{
    if (!form)
        return;
    // Converted to GBK because the table's group and key names are GBK bytes.
    const std::string group = classId.empty() ? QGbk(form->objectName()) : classId;
    TUpdatesSuspended suspended(form);
    if (Tag(form) != kNoTranslateTag) {
        const std::string text = res.GetText(group, "Caption", QGbk(form->windowTitle()));
        form->setWindowTitle(GbkQ(text));
    }
    // The search is recursive, so nested controls and the actions owned by the window are
    // included.
    const QList<QObject*> children = form->findChildren<QObject*>();
    for (QObject* o : children) {
        if (o->objectName().isEmpty() || Tag(o) == kNoTranslateTag || ShowsAnAction(o))
            continue;
        QString caption;
        // Empty captions and "-" separators are never sent to the table, so no key is learnt for
        // them.
        if (!Caption(o, caption) || caption.isEmpty() || caption == QLatin1String("-"))
            continue;
        const std::string text = res.GetText(group, QGbk(o->objectName()), QGbk(caption));
        // An empty text from the table leaves the caption as it is.
        if (!text.empty())
            SetCaption(o, GbkQ(text));
    }
}
