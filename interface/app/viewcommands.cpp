/*
 * Turns menu actions into changes of the view state that the commands share with the main window
 * through the pointers in ViewCommandHost. The handlers that take a sender look it up among
 * host.actions and pass the matching index or choice to a setter, which stores the value, brings
 * the check marks into line and has the affected widgets redraw. Null panels and null menu entries
 * are skipped along the way. The preview window is created on demand and deletes itself when
 * closed, so two signal connections store its geometry and clear the pointer kept here.
 */
#include "interface/app/viewcommands.h"

#include "core/document.h"
#include "core/documentlayer.h"
#include "interface/app/menucommands.h"
#include "interface/app/preferences.h"
#include "interface/canvas/canvassettings.h"
#include "interface/canvas/qtcanvaswindow.h"
#include "interface/panels/previewplayback.h"
#include "interface/panels/qtanimationpreviewwindow.h"
#include "interface/panels/qttoolswindow.h"
#include "interface/widgets/qtcolorchooser.h"
#include "interface/widgets/qtcolordropper.h"
#include "interface/widgets/qtmultidatawidget.h"
#include "std_core/data/checked.h"
#include "std_core/data/qmparameter.h"
#include "std_core/graphics/colormanager.h"
#include "std_core/qt/dialogs.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>

#ifndef STRENNA_HELP_HOW_TO_URL
#define STRENNA_HELP_HOW_TO_URL ""
#endif
#ifndef STRENNA_HELP_SAMPLES_URL
#define STRENNA_HELP_SAMPLES_URL ""
#endif
#ifndef STRENNA_HELP_FEEDBACK_URL
#define STRENNA_HELP_FEEDBACK_URL ""
#endif

namespace {

// The two factors multiply to 1.5 * 0.66667 = 1.000005, which is the size of the drift for one
// step in and one out.
constexpr float kZoomInFactor = 1.5f;
// Not exactly 2/3: zooming in and out again is allowed to drift.
constexpr float kZoomOutFactor = 0.66667f;
// An entry's index in its group of three is its frame count, so this is also the last valid index
// of onionBefore and onionAfter.
constexpr int kMaxOnionFrames = 2;

// A null action is turned away before the search because the lists hold null for entries that were
// not built, and a null sender would otherwise match the first of those.
int indexOfAction(const auto& actions, const QAction* action) {
    if (!action) return -1;
    const auto found = std::find(actions.begin(), actions.end(), action);
    return found == actions.end() ? -1 : int(found - actions.begin());
}

// QAction::setChecked emits toggled() on a change but not triggered(), so bringing a mark into
// line does not run a slot connected to triggered().
void setChecked(QAction* action, bool on) {
    if (action) action->setChecked(on);
}

bool isChecked(const QAction* action) {
    return action && action->isChecked();
}

void repaint(QWidget* widget) {
    if (widget) widget->update();
}

} // namespace

// Modes 2 and 4 matter on export only, so for the displays they fall to the default together with
// mode 0 and any value out of range.
int workingSchemeForMode(int mode) {
    switch (mode) {
    case 1:
        return COLOR_SCHEME_SRGB;
    case 3:
        return COLOR_SCHEME_ADOBE_RGB;
    default:
        return COLOR_SCHEME_NONE;
    }
}

// The two flags are separate bits, and tileCells tests for the same numbers: 1 or 3 for columns, 2
// or 3 for rows. Changing the values here means changing them there.
int tilingModeFor(bool horizontal, bool vertical) {
    return (horizontal ? 1 : 0) | (vertical ? 2 : 0);
}

QUrl helpPageUrl(const std::string& address, const QMString& versionText) {
    if (address.empty()) return QUrl();
    // The suffix is joined as plain text, so the address must not carry a query or fragment of its
    // own.
    const QString text = QString::fromStdString(address) + QStringLiteral("?build=") +
                         QString::fromUtf8(versionText.c_str());
    // The version text may contain a space, as "2026.0 QM" does. Tolerant parsing encodes it as
    // %20, where strict parsing would give an invalid URL.
    return QUrl(text, QUrl::TolerantMode);
}

std::string helpPageAddress(HelpPage page) {
    switch (page) {
    case HELP_HOW_TO:
        return STRENNA_HELP_HOW_TO_URL;
    case HELP_SAMPLES:
        return STRENNA_HELP_SAMPLES_URL;
    case HELP_FEEDBACK:
        return STRENNA_HELP_FEEDBACK_URL;
    }
    // Reached only when page holds a value outside the three enumerators, as an int cast to
    // HelpPage can.
    return {};
}

ViewMenuActions viewMenuActions(const MainMenus& menus) {
    ViewMenuActions actions;
    // The menus' lists are filled in menu order; a shorter one leaves the rest null.
    const auto copy = [](const std::vector<QAction*>& from, auto& to) {
        // A list longer than its array is cut at the array's size, so at most five modes and three
        // frame counts per group are taken.
        for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) to[i] = from[i];
    };
    copy(menus.colorManagementActions, actions.colorManagement);
    copy(menus.onionBeforeActions, actions.onionBefore);
    copy(menus.onionAfterActions, actions.onionAfter);
    actions.convertGifs = menus.convertGifsAction;
    actions.tileHorizontally = menus.tileHorizontallyAction;
    actions.tileVertically = menus.tileVerticallyAction;
    actions.onionSkin = menus.onionSkinAction;
    actions.onionTint = menus.onionTintAction;
    actions.toggleReferenceImages = menus.referenceImagesAction;
    actions.referenceAbove = menus.referenceAboveAction;
    actions.referenceBelow = menus.referenceBelowAction;
    actions.showTimeline = menus.action(CMD_SHOW_TIMELINE);
    actions.previewOnTop = menus.action(CMD_PREVIEW_ON_TOP);
    // The order must follow HelpPage, because enableHelpActions indexes this array and
    // helpAddresses with the same page number.
    actions.helpPages = {menus.action(CMD_HELP_HOW_TO), menus.action(CMD_HELP_SAMPLES),
                         menus.action(CMD_HELP_FEEDBACK)};
    return actions;
}

ViewCommands::ViewCommands(ViewCommandHost commandHost) : host(std::move(commandHost)) {}

ViewCommands::~ViewCommands() {
    // If no preview was ever opened these are default connections, for which disconnect simply
    // returns false. The window itself is not deleted here; that is left to its parent or to its
    // own closing.
    for (const QMetaObject::Connection& connection : previewConnections)
        QObject::disconnect(connection);
}

void ViewCommands::rebuildDisplay() {
    if (host.canvas) host.canvas->rebuildDisplay(true, nullptr);
}

// Two values are kept: the menu index goes to host.colorScheme and the preferences, the scheme
// derived from it to host.workingScheme. The panels each own a colour manager, so every one has to
// be told separately. Mode 3, for example, checks the fourth entry and gives
// COLOR_SCHEME_ADOBE_RGB to all of them.
void ViewCommands::setColorManagementScheme(int mode) {
    // The default is taken unchecked, so host.defaultColorScheme must itself lie in 0..4. With its
    // initial value of 1, a mode of 7 ends up as sRGB.
    if (mode < 0 || mode > 4) mode = host.defaultColorScheme;
    *host.colorScheme = mode;
    host.preferences->set(prefkeys::kColorManagementScheme, mode);
    for (int i = 0; i < int(host.actions.colorManagement.size()); ++i)
        setChecked(host.actions.colorManagement[i], i == mode);
    const int scheme = workingSchemeForMode(mode);
    *host.workingScheme = scheme;
    if (host.canvas) {
        // The scheme has to be in place before the rebuild, which would otherwise run with the
        // previous one.
        host.canvas->setDisplayColorScheme(scheme);
        host.canvas->rebuildDisplay(true, nullptr);
    }
    if (host.colorChooser) {
        host.colorChooser->displayColorManager.setScheme(scheme);
        host.colorChooser->update();
    }
    if (host.toolsWindow) {
        host.toolsWindow->colorManager.setScheme(scheme);
        host.toolsWindow->update();
    }
    if (host.colorDropper) {
        host.colorDropper->displayColorManager.setScheme(scheme);
        host.colorDropper->update();
    }
    // Renders its frame again with the new transform and repaints.
    if (previewWindow) previewWindow->setColorScheme(scheme);
    repaint(host.layerEffectsWindow);
    repaint(host.window);
}

void ViewCommands::colorManagementActionTriggered(QAction* sender) {
    if (!sender) return;
    // This entry is an on/off switch beside the five modes, not one of them, so it is handled
    // before the index lookup. Qt flips a checkable action before emitting triggered(), so
    // isChecked() already gives the new state.
    if (sender == host.actions.convertGifs) {
        setConvertGifsToSrgb(sender->isChecked());
        return;
    }
    const int mode = indexOfAction(host.actions.colorManagement, sender);
    if (mode >= 0) setColorManagementScheme(mode);
}

void ViewCommands::setConvertGifsToSrgb(bool on) {
    host.preferences->set(prefkeys::kConvertGifsToSrgbOnExport, on ? 1 : 0);
    setChecked(host.actions.convertGifs, on);
}

void ViewCommands::zoomTo(float n) {
    if (host.canvas) host.canvas->setZoom(n);
}

void ViewCommands::zoomToFit() {
    if (host.canvas) host.canvas->fitToView();
}

void ViewCommands::zoomIn() {
    if (host.canvas) host.canvas->zoomBy(kZoomInFactor);
}

void ViewCommands::zoomOut() {
    if (host.canvas) host.canvas->zoomBy(kZoomOutFactor);
}

// The mode is worked out afresh from both check marks, so they must be up to date before the call.
// A null entry counts as off.
void ViewCommands::updateTiling() {
    canvasTilingMode = tilingModeFor(isChecked(host.actions.tileHorizontally),
                                     isChecked(host.actions.tileVertically));
    repaint(host.canvas);
}

void ViewCommands::showGridAppearanceDialog() {
    const int spacing0 = gridLineSpacing;
    const float alpha0 = gridLineAlpha;
    QMParameter spacing("GridLineSpacing", "Line spacing");
    spacing.initInt(spacing0, true, false, 1, 0);
    QMParameter opacity("GridLineOpacity", "Opacity");
    // The stored opacity comes from the preferences file.
    opacity.initInt(std::clamp(checked::truncToInt(alpha0 * 100.0f), 0, 100), true, true, 0, 100);
    // The slot below captures both parameters by reference. The form is declared after them and so
    // is destroyed first, which keeps those references valid for as long as it can emit.
    auto form = std::make_unique<qtMultiDataWidget>(host.window);
    form->buildParameterRows({&spacing, &opacity});
    QObject::connect(form.get(), &qtMultiDataWidget::paramEdited, form.get(), [&] {
        gridLineSpacing = spacing.getInt();
        gridLineAlpha = float(opacity.getInt()) * 0.01f;
        repaint(host.canvas);
    });
    // Zero means cancelled. The saved values are put back rather than the starting parameters,
    // because a whole percentage would return an opacity of 0.555 as 0.55.
    if (execOkCancelDialog("Grid Appearance", form.get(), host.window) == 0) {
        gridLineSpacing = spacing0;
        gridLineAlpha = alpha0;
        repaint(host.canvas);
    }
}

void ViewCommands::setOnionSkinEnabled(bool on) {
    if (host.canvas) host.canvas->setOnionSkinEnabled(on);
}

void ViewCommands::setOnionSkinTinted(bool on) {
    if (host.canvas) host.canvas->setOnionSkinTinted(on);
}

void ViewCommands::onionSkinFramesActionTriggered(QAction* sender) {
    const int before = indexOfAction(host.actions.onionBefore, sender);
    const int after = indexOfAction(host.actions.onionAfter, sender);
    // A null sender also ends here, since both lookups give -1 for it; below this line sender can
    // be dereferenced.
    if (before < 0 && after < 0) return;
    auto& group = before >= 0 ? host.actions.onionBefore : host.actions.onionAfter;
    // Only the sender's own group is cleared. The third entry of onionAfter, for example, leaves
    // the onionBefore marks alone and sets two frames after. The marks change even when there is
    // no canvas.
    for (QAction* action : group) setChecked(action, false);
    sender->setChecked(true);
    const int count = std::clamp(before >= 0 ? before : after, 0, kMaxOnionFrames);
    if (!host.canvas) return;
    // The canvas setters rebuild the display.
    if (before >= 0)
        host.canvas->setOnionSkinFramesBefore(count);
    else
        host.canvas->setOnionSkinFramesAfter(count);
}

void ViewCommands::referenceImagesActionTriggered(QAction* sender) {
    if (!sender) return;
    if (sender == host.actions.toggleReferenceImages)
        toggleReferenceImages();
    else if (sender == host.actions.referenceAbove)
        setReferencePosition(1);
    else if (sender == host.actions.referenceBelow)
        setReferencePosition(-1);
}

void ViewCommands::toggleReferenceImages() {
    Document* document = host.documents ? host.documents->currentDocument() : nullptr;
    if (!document) return;
    const QMArray<DocumentLayer*> references = collectReferenceLayers(document->master.children);
    // The first layer decides for all of them, so a mixed set becomes uniform: with the first
    // visible and the second hidden, both end up hidden.
    if (references.count > 0) {
        // The project stores visibility, and this takes no undo step.
        const bool visible = !references[0]->getVisibilityAt(-1);
        for (int i = 0; i < references.count; ++i) {
            DocumentLayer* layer = references[i];
            layer->frames[layer->visibilityKeyAt(-1)].visible = visible;
        }
        // The cached composite was made with the old visibility, so it must go before
        // rebuildDisplay() below.
        document->clearCachedComposite();
        document->markModified();
    }
    rebuildDisplay();
}

void ViewCommands::setReferencePosition(int position) {
    Document* document = host.documents ? host.documents->currentDocument() : nullptr;
    // Choosing the position the document already has does not mark it modified, though the
    // preference is still written.
    if (document && document->referencePosition != position) {
        document->referencePosition = position;
        // The project file stores the position.
        document->markModified();
    }
    host.preferences->set(prefkeys::kDrawReferenceImagesPosition, position);
    // Reads the position back from the document or the preferences, so it has to follow both
    // writes above.
    syncReferencePositionActions();
    rebuildDisplay();
}

void ViewCommands::syncReferencePositionActions() {
    const Document* document = host.documents ? host.documents->currentDocument() : nullptr;
    const int position = document ? document->referencePosition
                                  : host.preferences->get(prefkeys::kDrawReferenceImagesPosition);
    // A position of 0 counts as above, so exactly one of the two entries is checked for any value.
    setChecked(host.actions.referenceBelow, position < 0);
    setChecked(host.actions.referenceAbove, position >= 0);
}

void ViewCommands::setTimelineShown(bool on) {
    // The final true has the preference written at once.
    host.preferences->set(prefkeys::kShowTimeline, on, true);
    setChecked(host.actions.showTimeline, on);
    if (host.layoutPanels) host.layoutPanels();
}

void ViewCommands::showPreviewWindow() {
    if (previewWindow) {
        previewWindow->raise();
        previewWindow->playing = true;
        previewWindow->updateTimerInterval();
    } else {
        previewWindow =
            new qtAnimationPreviewWindow(host.window, host.documents, *host.workingScheme);
        previewWindow->setAttribute(Qt::WA_DeleteOnClose);
        // finished arrives while the dialog is still whole, so its geometry can be read. destroyed
        // comes from the QObject destructor, when nothing but the pointer may be touched.
        previewConnections = {QObject::connect(previewWindow, &QObject::destroyed, previewWindow,
                                               [this] { forgetPreviewWindow(); }),
                              QObject::connect(previewWindow, &QDialog::finished, previewWindow,
                                               [this] { savePreviewWindowGeometry(); })};
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen a 1 by 1 size stands in, so that the placement still has
        // something to work with.
        const QSize screenSize = screen ? screen->geometry().size() : QSize(1, 1);
        Preferences& preferences = *host.preferences;
        const int width = preferences.get(prefkeys::kPreviewWindowWidth);
        const int height = preferences.get(prefkeys::kPreviewWindowHeight);
        // Centred unless a position was stored; the centre is what the keys get when missing.
        const QRect centred =
            previewWindowPlacement(width, height, std::nullopt, std::nullopt, screenSize);
        // The fallback depends on the screen and the stored size, so it is computed first and
        // passed in at each read. The second placement then receives a position in either case,
        // stored or centred.
        const int x = preferences.getInt(prefkeys::kPreviewWindowX, centred.x());
        const int y = preferences.getInt(prefkeys::kPreviewWindowY, centred.y());
        const QRect placed = previewWindowPlacement(width, height, x, y, screenSize);
        previewWindow->resize(placed.size());
        previewWindow->show();
        previewWindow->move(placed.topLeft());
    }
    // Shows the window again: changing the flag hides it.
    previewWindow->setStayOnTop(*host.previewOnTop);
}

void ViewCommands::savePreviewWindowGeometry() {
    if (!previewWindow) return;
    Preferences& preferences = *host.preferences;
    // In Qt width() and height() leave out the window frame, as resize() does, while x() and y()
    // include it, as move() does. Saving and reopening therefore does not shift or grow the
    // window.
    preferences.set(prefkeys::kPreviewWindowWidth, previewWindow->width());
    preferences.set(prefkeys::kPreviewWindowHeight, previewWindow->height());
    preferences.setInt(prefkeys::kPreviewWindowX, previewWindow->x());
    preferences.setInt(prefkeys::kPreviewWindowY, previewWindow->y());
}

void ViewCommands::forgetPreviewWindow() {
    // The next showPreviewWindow() then opens a new window instead of raising a deleted one.
    previewWindow = nullptr;
}

void ViewCommands::setPreviewOnTop(bool on) {
    *host.previewOnTop = on;
    host.preferences->set(prefkeys::kPreviewWindowOnTop, on, true);
    setChecked(host.actions.previewOnTop, on);
    // Applies the flag, which must already be stored in *host.previewOnTop because
    // showPreviewWindow() reads it from there. That call also raises the window and sets it
    // playing.
    if (previewWindow) showPreviewWindow();
}

void ViewCommands::stepFrame(int delta) {
    Document* document = host.documents ? host.documents->currentDocument() : nullptr;
    if (!document) return;
    document->stepFrame(delta);
    if (host.refreshDocumentPanels) host.refreshDocumentPanels();
    rebuildDisplay();
}

void ViewCommands::nextFrame() {
    stepFrame(1);
}

void ViewCommands::previousFrame() {
    stepFrame(-1);
}

void ViewCommands::enableHelpActions() {
    // Relies on the HelpPage values running from 0 without gaps, as they index both arrays.
    for (int page = HELP_HOW_TO; page <= HELP_FEEDBACK; ++page)
        if (QAction* action = host.actions.helpPages[page])
            action->setEnabled(!host.helpAddresses[page].empty());
}

bool ViewCommands::openHelpPage(HelpPage page) {
    const QUrl url = helpPageUrl(host.helpAddresses[page], host.versionText);
    // An empty address gives an invalid URL, so the desktop is not asked and the result is false.
    return url.isValid() && openUrlExternally(url);
}

void ViewCommands::openHelpHowTo() {
    openHelpPage(HELP_HOW_TO);
}

void ViewCommands::openHelpSamples() {
    openHelpPage(HELP_SAMPLES);
}

void ViewCommands::openHelpFeedback() {
    openHelpPage(HELP_FEEDBACK);
}
