// The parts table's index map, named once: the roles of the fixed indices and ranges that the
// renderer, the message window, the screens and the stage share. A lower index is drawn later,
// in front.
#pragma once

namespace velmora {

constexpr int kPartCount = 1770;

constexpr int kSystemGlyphPoolFirst = 64;     // 64-703
constexpr int kSystemGlyphPoolLast = 703;
constexpr int ScreenFaderPart = 704;
constexpr int kMessageGlyphPoolFirst = 712;   // 712-1351
constexpr int kMessageGlyphPoolLast = 1351;
constexpr int kTilePoolFirst = 1416;          // taken downward from 1671
constexpr int kTilePoolLast = 1671;
constexpr int kTilePoolSize = 256;
constexpr int kSystemBarFirst = 1672;         // 1672-1687
constexpr int kSystemBarLast = 1687;
constexpr int RulePicturePart = 1719;
constexpr int kTitleLogoPart = 1752;
constexpr int OverlayPicturePart = 1753;
constexpr int kFrontParticlePart = 1754;
constexpr int ScreenCoverPart = 1755;
constexpr int kCharaSlot1First = 1756;        // centre, picture part 1759
constexpr int kCharaSlot2First = 1760;        // left, picture part 1763
constexpr int kCharaSlot3First = 1764;        // right, picture part 1767
constexpr int kCharaPartsFirst = 1756;
constexpr int kCharaPartsLast = 1767;
constexpr int kBackParticlePart = 1768;
constexpr int BackgroundPart = 1769;

// The message-window group, shown, hidden and cleared together by the message code.
constexpr int kModeIconPart = 1689;
// The choice menu over the message window: its panel, its scroll arrows and a box per row.
constexpr int kChoiceMenuPart = 1690;
constexpr int kChoiceArrowUpPart = 1691;
constexpr int kChoiceArrowDownPart = 1692;
constexpr int kChoiceBoxFirst = 1693;  // 1693-1696, one per visible row
constexpr int kChoiceBoxLast = 1696;
constexpr int kMessageFramePart = 1698;
constexpr int kMessageFrameFirst = 1699;  // 1699-1704
constexpr int kMessageFrameLast = 1704;
constexpr int kClickIconPart = 1705;
constexpr int kNamePlatePart = 1708;
constexpr int kMessageBoxPart = 1709;
constexpr int kNvlSkipIconPart = 1710;
constexpr int kNvlBackdropPart = 1711;

}  // namespace velmora
