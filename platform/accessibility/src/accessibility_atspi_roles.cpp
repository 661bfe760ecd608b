// AT-SPI roles under the role and subrole names the capture code reads.

#include <atspi/atspi.h>

#include "accessibility_atspi_internal.h"

namespace vesk_platform::accessibility::atspi {

// Every role not named below falls to "AXGroup", so an unlisted role such as ATSPI_ROLE_PANEL
// reads as a plain container; only ATSPI_ROLE_INVALID and ATSPI_ROLE_UNKNOWN give "AXUnknown".
std::string_view ax_role(int role) noexcept {
  switch (static_cast<AtspiRole>(role)) {
    case ATSPI_ROLE_APPLICATION: return "AXApplication";
    // These seven roles all give "AXWindow", which is the one text is_window_role tests;
    // ax_subrole then splits them into "AXStandardWindow" for frame and window and "AXDialog" for
    // the other five.
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER: return "AXWindow";
    // A password entry is a text field whose subrole says it is secure.
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_SPIN_BUTTON: return "AXTextField";
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_TERMINAL:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_EMAIL: return "AXTextArea";
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME: return "AXWebArea";
    // A toggle button reads as an ordinary button here; only its subrole "AXToggle" tells it
    // apart.
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
    case ATSPI_ROLE_TOGGLE_BUTTON: return "AXButton";
    case ATSPI_ROLE_CHECK_BOX: return "AXCheckBox";
    case ATSPI_ROLE_RADIO_BUTTON: return "AXRadioButton";
    case ATSPI_ROLE_COMBO_BOX: return "AXComboBox";
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX: return "AXList";
    case ATSPI_ROLE_MENU_BAR: return "AXMenuBar";
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU: return "AXMenu";
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM: return "AXMenuItem";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC: return "AXStaticText";
    case ATSPI_ROLE_LINK: return "AXLink";
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON: return "AXImage";
    case ATSPI_ROLE_SCROLL_BAR: return "AXScrollBar";
    case ATSPI_ROLE_SCROLL_PANE: return "AXScrollArea";
    case ATSPI_ROLE_TABLE: return "AXTable";
    case ATSPI_ROLE_TABLE_ROW: return "AXRow";
    case ATSPI_ROLE_TABLE_CELL: return "AXCell";
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE: return "AXOutline";
    case ATSPI_ROLE_TOOL_BAR: return "AXToolbar";
    case ATSPI_ROLE_PAGE_TAB_LIST: return "AXTabGroup";
    // A page tab reads as a radio button inside an "AXTabGroup"; its subrole "AXTabButton" marks
    // it as a tab.
    case ATSPI_ROLE_PAGE_TAB: return "AXRadioButton";
    case ATSPI_ROLE_SLIDER: return "AXSlider";
    case ATSPI_ROLE_PROGRESS_BAR: return "AXProgressIndicator";
    case ATSPI_ROLE_HEADING: return "AXHeading";
    case ATSPI_ROLE_INVALID:
    case ATSPI_ROLE_UNKNOWN: return "AXUnknown";
    default: return "AXGroup";
  }
}

// Gives a subrole for ten roles only and nullopt for every other, so a caller must treat a missing
// subrole as the normal case.
std::optional<std::string_view> ax_subrole(int role) noexcept {
  switch (static_cast<AtspiRole>(role)) {
    // Together with "AXTextField" from ax_role, this subrole is all that marks a password entry as
    // secure.
    case ATSPI_ROLE_PASSWORD_TEXT: return kSecureTextFieldRole;
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW: return "AXStandardWindow";
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER: return "AXDialog";
    case ATSPI_ROLE_PAGE_TAB: return "AXTabButton";
    case ATSPI_ROLE_TOGGLE_BUTTON: return "AXToggle";
    default: return std::nullopt;
  }
}

// Follows ax_role, so moving a role into or out of the "AXWindow" group there changes this answer
// too; for example ATSPI_ROLE_DIALOG gives "AXWindow" and so true.
bool is_window_role(int role) noexcept { return ax_role(role) == "AXWindow"; }

}  // namespace vesk_platform::accessibility::atspi
