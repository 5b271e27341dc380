#pragma once
// Every text the game draws or shows in a box, in both of its languages, in one table: Japanese,
// the game's own, and English for players who ask for it (Game.ini [Game] Language=en or
// --lang en). Texts that are English in both (PLAY GAME, FIGHT!, the device values) are listed
// too where a table of texts holds them, so a screen's rows are all text ids.

#include <cstdint>
#include <string>

namespace Framework {

/// The language the texts are drawn in; the value of the Language setting.
enum class Language : int32_t { Japanese = 0, English = 1 };

/// One text in both languages. Texts with a printf conversion take the same arguments in both.
enum class TextId {
    None,  ///< no text: Text() gives null
    // The configuration screen.
    LabelDevice,
    DeviceJoyJoy,
    DeviceKeyJoy,
    DeviceJoyKey,
    DeviceKeyKey,
    LabelScreen,
    ScreenWindow,
    ScreenFull,
    LabelSe,
    SeOff,
    SeOn,
    LabelBgm,
    BgmOff,
    BgmOn,
    Confirm,
    Cancel,
    KeyStick,
    KeyButtons,
    KeyArrows,
    KeyZxc,
    KeyZxcPadded,  ///< player 1's buttons on device 1, one blank wider
    KeyWasd,
    KeyMComma,
    // The rules screen.
    LabelWins,
    WinsFree,
    Wins1,
    Wins2,
    Wins3,
    Wins5,
    Wins10,
    Wins15,
    Wins30,
    LabelGallery,
    GalleryNone,
    Gallery3,
    Gallery5,
    Gallery10,
    Gallery20,
    Gallery30,
    LabelRoof,
    RoofWeak,
    RoofNormal,
    RoofStrong,
    RoofFixed,
    Back,
    // The select screen.
    SelectTitle,
    SelectRule,  ///< %2d: the wins that end the match
    // The bout.
    Count3,
    Count2,
    Count1,
    MatchWon1,
    MatchWon2,
    BoutWon1,
    BoutWon2,
    BoutDraw,
    PressButton2,
    // Net play.
    NetTitle,
    NetQuit,
    NetWaiting,
    NetPort,        ///< %d: the UDP port
    NetAddresses,   ///< followed by one address a line
    NetConnecting,  ///< %s: the host joined
    NetFound,
    NetWaitMark,
    NetNoAnswer,
    NetOtherVersion,  ///< %s: the other game's build
    NetBusy,
    NetPeerQuit,
    NetOver,
    NetLost,
    NetDesync,  ///< %u: the frame
    // Meeting over the internet: codes, routers, paths.
    NetInvite,  ///< %s: the invite code
    NetInviteCopied,
    NetNotReachable,
    NetReplyPrompt,
    NetYourReply,  ///< %s: the reply code
    NetGiveReply,
    NetMappingAsked,
    NetMappingGot,  ///< %s: endpoint and how
    NetMappingNoRouter,
    NetMappingNoAddress,
    NetMappingRefused,     ///< %s: the router's UPnP error code
    NetStunAsked,          ///< %s: the STUN server
    NetPublicAddress,      ///< %s: the endpoint
    NetRouterIndependent,  ///< %s: the endpoint
    NetRouterDependent,    ///< %s: the public address with this machine's port
    NetStunNoAnswer,       ///< %s: the STUN server
    NetLanOnlyInvite,
    NetWatchersLanOnly,    ///< %s: the spectators' UDP port
    NetTryingLan,          ///< %s: the endpoint
    NetTryingPublic,       ///< %s: the endpoint
    NetPunching,           ///< %s: the endpoints
    NetConnectedVia,       ///< %s: the path
    NetConnectedViaRelay,  ///< %s: the relayed address
    NetRelayAsked,         ///< %s: the TURN server
    NetRelayAddress,       ///< %s: the relayed address
    NetRelayNoAnswer,      ///< %s: the TURN server
    NetRelayDenied,        ///< %s: the TURN server
    NetRelayRefused,       ///< %s: the TURN server's error code
    NetGuestGone,
    NetNoWay,
    NetNoWayYet,
    NetForwardPort,  ///< %d: the UDP port
    NetHostSymmetric,
    NetGuestSymmetric,
    NetBothSymmetric,
    NetGuestHosts,  ///< %d: the UDP port
    NetUseRelay,    ///< neither side has a TURN relay: either one's gets through any routers
    NetUseVpn,
    NetUnreachable,
    // The join screen and what it says of a code.
    JoinPrompt,
    JoinKeys,
    CodeCharacter,
    CodeCheck,
    CodeLength,
    CodeIpv6,
    CodeIsReply,
    CodeIsInvite,
    // Replays.
    ReplayNormal,
    ReplayFast,
    // Spectators.
    Spectators,          ///< %d: how many watch (host)
    Watching,            ///< over a watched match
    WatchWaiting,        ///< a watcher before the match's first frame
    WatchFull,           ///< the host has as many watchers as it takes
    WatchDropped,        ///< the watcher fell too far behind
    WatchLost,           ///< the host went after its match ended
    WatchNoAnswer,       ///< no host answered
    WatchHostLeft,       ///< the host went before its match ended
    WatchHostLeftEarly,  ///< the host went before any match began
    WatchTitle,          ///< the waiting screen's title
    WatchConnected,      ///< %s: the host's code or address, as given
    WatchLeaveKeys,      ///< the waiting screen: how to leave
    // Help for a newcomer.
    KeyLegend,       ///< the keys of the menus, one line at the foot of the screen
    MissingGamepad,  ///< a side's joypad is not plugged in; C calls the computer in
    // Error boxes.
    MissingFile,  ///< %s: the file
    FrameworkFailed,
    WindowFailed,
    // Net play held back from the game's pace for a while, and why.
    NetPeerBehind,
    NetLinkLagging,
    Count
};

/// The text of `id` in `language`; null for TextId::None.
const char* TextIn(Language language, TextId id);
/// The text of `id` in the language of this run (the application's Language setting).
const char* Text(TextId id);

/// The language a code names: "ja" or nothing is Japanese, "en" English. Any other code is
/// said in one warning line (standard error and the log) and gives Japanese.
Language ReadLanguage(const std::string& code);
/// The language a desktop locale (Platform::MessagesLocale(): "ja_JP.UTF-8", "en_GB", "C", ...)
/// asks for: Japanese, the game's own, for a Japanese locale, for the plain C or POSIX locale
/// (a machine nobody set up: a server, a build machine) and for none; English for any other.
Language LanguageOfLocale(const std::string& locale);

/// A value given by the player (a command-line argument, a Game.ini value) as a warning or
/// error line shows it: in single quotes, on one line and short. Control characters are shown
/// escaped (\n, \t, \r, \\ for the backslash, \xHH for the others) and so is every byte that
/// is not part of valid UTF-8 (\xHH); a value of more than kQuotedLength shown characters ends
/// after that many in "…".
std::string Quoted(const std::string& value);
/// The most characters of a value that Quoted() shows, escapes counted as shown.
constexpr size_t kQuotedLength = 40;

/// printf into a string of at most 255 bytes (longer output is cut): the game's messages with
/// a value in them, such as a Text() with %s or %d.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Framework
