// Every key of "Preferences.xml" with its value type and the default its readers pass. Readers
// take the default from here, so the first reader of a key cannot plant a value another reader
// would not have chosen.
#pragma once

struct PreferenceInt {
    const char* name;
    int defaultValue;
};
struct PreferenceFloat {
    const char* name;
    float defaultValue;
};
struct PreferenceBool {
    const char* name;
    bool defaultValue;
};
struct PreferenceString {
    const char* name;
    const char* defaultValue;
};
// An empty list by default.
struct PreferenceStringArray {
    const char* name;
};

namespace prefkeys {

// The format version of the file, written at every start; nothing reads it.
inline constexpr PreferenceInt kPreferencesVersion{"PreferencesVersion", 1};

// Main window geometry and panel sizes.
inline constexpr PreferenceInt kWindowX{"WindowX", 100};
inline constexpr PreferenceInt kWindowY{"WindowY", 100};
inline constexpr PreferenceInt kWindowWidth{"WindowWidth", 1100};
inline constexpr PreferenceInt kWindowHeight{"WindowHeight", 750};
inline constexpr PreferenceInt kPanelWidth{"PanelWidth", 270};
inline constexpr PreferenceInt kTimelineHeight{"TimelineHeight", 130};
inline constexpr PreferenceInt kLayersHeight{"LayersHeight", 170};

// Canvas display.
inline constexpr PreferenceBool kDrawGrids{"DrawGrids", true};
inline constexpr PreferenceBool kRecolorOnionSkin{"RecolorOnionSkin", false};
inline constexpr PreferenceInt kOnionBeforeFrames{"OnionBeforeFrames", 1};
inline constexpr PreferenceInt kOnionAfterFrames{"OnionAfterFrames", 1};
inline constexpr PreferenceInt kGridLineSpacing{"GridLineSpacing", 1};
inline constexpr PreferenceFloat kGridLineAlpha{"GridLineAlpha", 0.5f};
// Colours as "red green blue", 0..255 each.
inline constexpr PreferenceString kBackgroundColor{"BackgroundColor", "70 70 70"};
inline constexpr PreferenceString kPaintColor{"PaintColor", "255 208 0"};

// Colour management: the menu item index 0..4, and GIF export to sRGB when not 0.
inline constexpr PreferenceInt kColorManagementScheme{"ColorManagementScheme", 1};
inline constexpr PreferenceInt kConvertGifsToSrgbOnExport{"ConvertGifsToSrgbOnExport", 1};

// Timeline and preview window.
inline constexpr PreferenceBool kShowTimeline{"ShowTimeline", true};
inline constexpr PreferenceBool kPreviewWindowOnTop{"PreviewWindowOnTop", true};
inline constexpr PreferenceInt kPreviewWindowWidth{"PreviewWindowWidth", 400};
inline constexpr PreferenceInt kPreviewWindowHeight{"PreviewWindowHeight", 300};
// The preview's position has no fixed default: its reader passes the position that centres the
// window on the primary screen.
inline constexpr const char* kPreviewWindowX = "PreviewWindowX";
inline constexpr const char* kPreviewWindowY = "PreviewWindowY";
// Reference layers drawn below (-1) or above (1) the artwork.
inline constexpr PreferenceInt kDrawReferenceImagesPosition{"DrawReferenceImagesPosition", -1};

// Lists: recent project files (newest first, at most 10) and changed keyboard shortcuts.
inline constexpr PreferenceStringArray kRecentLoadedFiles{"RecentLoadedFiles"};
inline constexpr PreferenceStringArray kShortcutOverrides{"shortcutOverrides"};

// The version of the default effect presets installed.
inline constexpr PreferenceInt kFXPresetsVersion{"FXPresetsVersion", 0};

// Folders of the last file commands, empty until one ran.
inline constexpr PreferenceString kLastLoadDirectory{"LastLoadDirectory", ""};
inline constexpr PreferenceString kLastSaveDirectory{"LastSaveDirectory", ""};
inline constexpr PreferenceString kLastLayerEffectsLoadDirectory{"LastLayerEffectsLoadDirectory",
                                                                 ""};
inline constexpr PreferenceString kLastLayerEffectsSaveDirectory{"LastLayerEffectsSaveDirectory",
                                                                 ""};
inline constexpr PreferenceString kLastExportDirectory{"LastExportDirectory", ""};
inline constexpr PreferenceInt kLastExportExtension{"LastExportExtension", 0};

// The last new project.
inline constexpr PreferenceInt kLastNewDocWidth{"LastNewDocWidth", 32};
inline constexpr PreferenceInt kLastNewDocHeight{"LastNewDocHeight", 32};
inline constexpr PreferenceFloat kLastNewDocScale{"LastNewDocScale", 10.0f};

// Time-lapse recording.
inline constexpr PreferenceString kTimelapseFileType{"timelapseFileType", "mov"};
inline constexpr PreferenceInt kTimelapseFileTypeIndex{"timelapseFileTypeIndex", 0};
inline constexpr PreferenceFloat kTimelapseQuality{"timelapseQuality", 0.95f};
inline constexpr PreferenceFloat kTimelapseSecondsBetweenCapture{"timelapseSecondsBetweenCapture",
                                                                 0.1f};
inline constexpr PreferenceInt kTimelapseSecondsBetweenCaptureIndex{
    "timelapseSecondsBetweenCaptureIndex", 0};
inline constexpr PreferenceBool kTimelapseCropToWindow{"timelapseCropToWindow", true};
inline constexpr PreferenceString kTimelapseStartPath{"timelapseStartPath", ""};

// The new-version notice.
inline constexpr PreferenceInt kIgnoreUpdateVersion{"IgnoreUpdateVersion", 0};
inline constexpr PreferenceInt kNewFeaturesPopupVersion{"NewFeaturesPopupVersion", 0};

} // namespace prefkeys
