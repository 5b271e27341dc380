/*
 * Holds every text in both languages in one constant table whose row index is its TextId, checked
 * at compile time so that a lookup is a plain array index. TextIn picks a column by the language
 * passed, and Text picks it by the application's language member. ReadLanguage and
 * LanguageOfLocale turn a setting code or a locale name into a Language. Format prints
 * printf-style messages into a std::string. Quoted shows a player's value in warning lines, using
 * PrintableSequence to decide which bytes pass through and which are escaped; ReadLanguage uses
 * Quoted in the warning it sends through Platform::Warn.
 */
#include "Text.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "Application.h"
#include "platform/Platform.h"

namespace Framework {

namespace {

// One row of kTexts: its position must equal its id, which the static_assert below enforces; both
// text pointers are null only in the None row.
struct TextEntry {
    TextId id;
    const char* japanese;
    const char* english;
};

using T = TextId;

// The English forms stand where the Japanese ones do and are no wider than the place allows:
// Unifont gives 8 px to a half-width character and 16 to any other. A text the code places by a
// fixed width (the verdicts, 144 px; the prompt, 320; the select title, 96; the match rule, 80)
// is padded with leading blanks so that it stays centred; a value of the rules screen is no
// wider than the first value of its list, after which the arrow stands.
constexpr TextEntry kTexts[] = {
    {T::None, nullptr, nullptr},
    {T::LabelDevice, "入力デバイス", "Input device"},
    {T::DeviceJoyJoy, "1P:JOYPAD  / 2P:JOYPAD  ", "1P:JOYPAD  / 2P:JOYPAD  "},
    {T::DeviceKeyJoy, "1P:KEYBOARD / 2P:JOYPAD  ", "1P:KEYBOARD / 2P:JOYPAD  "},
    {T::DeviceJoyKey, "1P:JOYPAD  / 2P:KEYBOARD", "1P:JOYPAD  / 2P:KEYBOARD"},
    {T::DeviceKeyKey, "1P:KEYBOARD / 2P:KEYBOARD", "1P:KEYBOARD / 2P:KEYBOARD"},
    {T::LabelScreen, "スクリーン(要再起動)", "Screen (on restart)"},
    {T::ScreenWindow, "WINDOW MODE", "WINDOW MODE"},
    {T::ScreenFull, "FULL SCREEN", "FULL SCREEN"},
    {T::LabelSe, "効果音", "Sound effects"},
    {T::SeOff, "SOUND OFF", "SOUND OFF"},
    {T::SeOn, "SOUND ON ", "SOUND ON "},
    {T::LabelBgm, "ＢＧＭ", "Music"},
    {T::BgmOff, "MUSIC OFF", "MUSIC OFF"},
    {T::BgmOn, "MUSIC ON ", "MUSIC ON "},
    {T::Confirm, "決定", "Confirm"},
    {T::Cancel, "キャンセル", "Cancel"},
    {T::KeyStick, "レバー", "Stick"},
    {T::KeyButtons, "ボタン", "Buttons"},
    {T::KeyArrows, "矢印キー", "Arrow keys"},
    {T::KeyZxc, "ZXCキー", "ZXC keys"},
    {T::KeyZxcPadded, "ZXCキー ", "ZXC keys"},
    {T::KeyWasd, "WASDキー", "WASD keys"},
    {T::KeyMComma, "M,.キー", "M,. keys"},
    {T::LabelWins, "勝利数", "Wins needed"},
    {T::WinsFree, "フリーバトル", "Free battle"},
    {T::Wins1, "１本先取", "First to 1"},
    {T::Wins2, "２本先取", "First to 2"},
    {T::Wins3, "３本先取", "First to 3"},
    {T::Wins5, "５本先取", "First to 5"},
    {T::Wins10, "１０本先取", "First to 10"},
    {T::Wins15, "１５本先取", "First to 15"},
    {T::Wins30, "３０本先取", "First to 30"},
    {T::LabelGallery, "ギャラリーアタック", "Gallery attack"},
    {T::GalleryNone, "なし    ", "None    "},
    {T::Gallery3, "３秒後", "From 3s"},
    {T::Gallery5, "５秒後", "From 5s"},
    {T::Gallery10, "１０秒後", "From 10s"},
    {T::Gallery20, "２０秒後", "From 20s"},
    {T::Gallery30, "３０秒後", "From 30s"},
    {T::LabelRoof, "屋根の強度", "Roof strength"},
    {T::RoofWeak, "弱い    ", "Weak    "},
    {T::RoofNormal, "ふつう", "Normal"},
    {T::RoofStrong, "強い", "Strong"},
    {T::RoofFixed, "超★強い", "Fixed"},
    {T::Back, "戻る", "Back"},
    {T::SelectTitle, "力士セレクト", "Pick fighter"},
    {T::SelectRule, "%2d本先取制", "%2d to win"},
    // Full-width digits read the same in both and keep the digit centred in its 16 px.
    {T::Count3, "３", "３"},
    {T::Count2, "２", "２"},
    {T::Count1, "１", "１"},
    {T::MatchWon1, "優勝：プレイヤー１", "Champion: Player 1"},
    {T::MatchWon2, "優勝：プレイヤー２", "Champion: Player 2"},
    {T::BoutWon1, "勝ち：プレイヤー１", " Winner: Player 1"},
    {T::BoutWon2, "勝ち：プレイヤー２", " Winner: Player 2"},
    {T::BoutDraw, "　　同　　体", "       Draw"},
    {T::PressButton2, "両プレイヤーともボタン２を押してください",
     "      Both players: press button 2"},
    {T::NetTitle, "ネット対戦", "Net match"},
    {T::NetQuit, "ボタン２：やめる", "Button 2: quit"},
    {T::NetWaiting, "対戦相手を待っています", "Waiting for an opponent"},
    {T::NetPort, "ポート: %d (UDP)", "Port: %d (UDP)"},
    {T::NetAddresses, "このマシンのアドレス:", "This machine's addresses:"},
    {T::NetConnecting, "接続しています: %s", "Connecting to %s"},
    {T::NetFound, "相手が見つかりました。準備しています", "Opponent found; getting ready"},
    {T::NetWaitMark, "通信待ち", "Waiting"},
    {T::NetNoAnswer, "相手に接続できませんでした", "Could not reach the other game"},
    {T::NetOtherVersion, "バージョン違い（相手：%s）", "Versions differ (theirs: %s)"},
    {T::NetBusy, "相手はほかの人と対戦中です", "The host already has an opponent"},
    {T::NetPeerQuit, "相手がゲームを終了しました", "The other player quit"},
    {T::NetOver, "ネット対戦を終了しました", "Net match over"},
    {T::NetLost, "相手との通信が途絶えました", "Lost contact with the other game"},
    {T::NetDesync, "同期ずれのため対戦を終了しました（フレーム %" PRIu32 "）",
     "Games out of step; match over (frame %" PRIu32 ")"},
    {T::NetInvite, "招待コード: %s", "Invite code: %s"},
    {T::NetInviteCopied, "（コピー済み。相手に伝えてください）",
     "(copied: give it to your friend)"},
    {T::NetNotReachable, "LAN専用：ルーターも公開アドレスも不明",
     "LAN only: no mapping, no public address"},
    {T::NetReplyPrompt,
     "返信コードを聞いたら入力（Ctrl+V可）:", "Friend's reply code, if asked (Ctrl+V pastes):"},
    {T::NetYourReply, "返信コード: %s", "Your reply code: %s"},
    {T::NetGiveReply, "このコードをホストに伝えて入力してもらう",
     "Give this code to the host to type in"},
    {T::NetMappingAsked, "ルーターにポート開放を依頼中", "Asking the router to forward the port"},
    {T::NetMappingGot, "ポート開放: %s", "Port forwarded: %s"},
    {T::NetMappingNoRouter, "ポート開放できず: NAT-PMP・UPnPに答えるルーターなし",
     "No port forwarding: no router answered NAT-PMP or UPnP"},
    {T::NetMappingNoAddress, "ポート開放できず: ルーター(UPnP)が公開アドレスを答えない",
     "No port forwarding: the router (UPnP) does not say its public address"},
    {T::NetMappingRefused, "ポート開放できず: ルーター(UPnP)がポートを拒否（エラー %s）",
     "No port forwarding: the router (UPnP) refused the port: error %s"},
    {T::NetStunAsked, "公開アドレスを問い合わせ中: %s", "Asking %s for the public address"},
    {T::NetPublicAddress, "公開アドレス: %s", "Public address: %s"},
    {T::NetRouterIndependent, "公開アドレス: %s（宛先によらず同じポート）",
     "Public address: %s (one port for every destination)"},
    {T::NetRouterDependent, "公開アドレス: %s（ルーターは宛先ごとに別ポート）",
     "Public address: %s (the router: a port per destination)"},
    {T::NetStunNoAnswer, "STUNの応答なし: %s", "No answer from STUN server %s"},
    {T::NetLanOnlyInvite, "LAN専用の招待コード：ホストと同じLANからのみ接続可",
     "A LAN-only invite: only the host's own network can join"},
    {T::NetWatchersLanOnly, "観戦用UDP %s は未開放：外からは観戦できません",
     "UDP %s not forwarded: no watchers from outside"},
    {T::NetTryingLan, "LANで接続を試行: %s", "Trying the LAN: %s"},
    {T::NetTryingPublic, "インターネットで接続を試行: %s", "Trying the internet: %s"},
    {T::NetPunching, "相手へ穴あけ中: %s", "Punching through to %s"},
    {T::NetConnectedVia, "接続: %s", "Connected via %s"},
    {T::NetConnectedViaRelay, "中継サーバー経由で接続: %s", "Connected via relay %s"},
    {T::NetRelayAsked, "中継アドレスを問い合わせ中: %s", "Asking %s for a relayed address"},
    {T::NetRelayAddress, "中継アドレス: %s", "Relayed address: %s"},
    {T::NetRelayNoAnswer, "TURNの応答なし: %s", "No answer from TURN server %s"},
    {T::NetRelayDenied, "TURNサーバー %s がユーザー名かパスワードを拒否",
     "TURN server %s refused the user name or password"},
    {T::NetRelayRefused, "TURNサーバーが中継を拒否（エラー %s）",
     "The TURN server refused a relay: error %s"},
    {T::NetGuestGone, "相手が去りました。次の相手を待っています",
     "The guest is gone: waiting for the next"},
    {T::NetNoWay,
     "つながりません。次のどれかを試してください:", "No way through. Try one of these:"},
    {T::NetNoWayYet, "まだつながりません。ホストが入力済みなら次を:",
     "Not through yet. If the host typed your code, try:"},
    {T::NetForwardPort, "・ホストのルーターでUDP %d を開放",
     "- forward UDP port %d on the host's router"},
    {T::NetHostSymmetric, "原因: ホストのルーター（宛先ごとに別ポート）",
     "In the way: the host's router (a port per destination)"},
    {T::NetGuestSymmetric, "原因: ゲストのルーター（宛先ごとに別ポート）",
     "In the way: the guest's router (a port per destination)"},
    {T::NetBothSymmetric, "原因: 両方のルーター（宛先ごとに別ポート）",
     "In the way: both routers (a port per destination)"},
    {T::NetGuestHosts, "・またはゲストがホストになり、そのルーターでUDP %d を開放",
     "- or the guest hosts, forwarding UDP port %d on its router"},
    {T::NetUseRelay, "・どちらかにTURN中継（[Net] Turn=、docs/netplay.md）：どのルーターも通る",
     "- a TURN relay (either side, any routers): [Net] Turn=, docs/netplay.md"},
    {T::NetUseVpn, "・二人で同じVPNに入る", "- join the same VPN"},
    {T::NetUnreachable, "つながりません（ホストのポート開放かVPNを）",
     "No way through: forward the host's port or use a VPN"},
    {T::JoinPrompt, "招待コードを入力（Ctrl+Vで貼り付け）",
     "Type or paste (Ctrl+V) the invite code"},
    {T::JoinKeys, "Enter：接続　ボタン２：戻る（空のとき）",
     "Enter: connect   Button 2 (empty): back"},
    {T::CodeCharacter, "コードにない文字があります", "A character no code has"},
    {T::CodeCheck, "打ち間違いがあります。一文字ずつ確認を", "Mistyped: check each character"},
    {T::CodeLength, "コードの長さが違います", "Too short or too long for a code"},
    {T::CodeIpv6, "IPv6は使えません（IPv4のみ）", "IPv6 cannot be used: IPv4 only"},
    {T::CodeIsReply, "返信コードです。招待コードを入力してください",
     "A reply code: type the host's invite code"},
    {T::CodeIsInvite, "招待コードです。相手の返信コードを入力",
     "An invite code: type the guest's reply code"},
    {T::ReplayNormal, "リプレイ", "Replay"},
    {T::ReplayFast, "リプレイ（4倍速）", "Replay (4x)"},
    {T::Spectators, "観戦%d人", "%d watching"},
    {T::Watching, "観戦中", "Watching"},
    {T::WatchWaiting, "観戦：試合の開始を待っています", "Watching: waiting for the match"},
    {T::WatchFull, "観戦者が満員です（４人まで）", "The match has its 4 spectators already"},
    {T::WatchDropped, "５秒以上遅れたため観戦を終了しました",
     "Watching stopped: more than 5 s behind"},
    {T::WatchLost, "試合が終わりました", "The match is over"},
    {T::WatchNoAnswer, "観戦できる試合が見つかりません", "No match to watch answered"},
    {T::WatchHostLeft, "ホストが試合の途中で終了しました",
     "The host left before the match was over"},
    {T::WatchHostLeftEarly, "ホストが試合の開始前に終了しました",
     "The host left before its match began"},
    {T::WatchTitle, "ネット対戦の観戦", "Watching a net match"},
    {T::WatchConnected, "接続しました: %s", "Connected to %s"},
    {T::WatchLeaveKeys, "ボタン２・Escape：観戦をやめる", "Button 2 or Escape: stop watching"},
    {T::KeyLegend, "Z：決定 · X：戻る · ↑↓：移動 · Esc：終了 · Alt+Enter：全画面",
     "Z: choose · X: back · ↑↓: move · Esc: quit · Alt+Enter: full screen"},
    {T::MissingGamepad, "ゲームパッドなし — C：コンピューター", "No gamepad — C: computer"},
    {T::MissingFile, "以下のファイルを開けませんでした。\r\n-> %s",
     "Could not open this file:\r\n-> %s"},
    {T::FrameworkFailed, "フレームワークの初期化に失敗しました(PreInitLibrary)",
     "The game could not prepare its start (PreInitLibrary)"},
    {T::WindowFailed, "DirectXの初期化に失敗しました", "Could not start the graphics"},
    {T::NetPeerBehind, "相手の処理が遅れています", "The other machine is falling behind"},
    {T::NetLinkLagging, "通信が遅れています", "The connection is lagging"},
};

// The table must have exactly TextId::Count rows, and row i must have id i, because TextIn indexes
// kTexts by the id without searching; an enumerator added without its row, or a row out of order,
// fails the build.
constexpr bool OneRowPerIdInItsOrder() {
    if (sizeof kTexts / sizeof kTexts[0] != size_t(T::Count)) return false;
    for (int i = 0; i < int(T::Count); ++i)
        if (kTexts[i].id != T(i)) return false;
    return true;
}
static_assert(OneRowPerIdInItsOrder(), "kTexts is indexed by TextId");

}  // namespace

const char* TextIn(Language language, TextId id) {
    // The id is not range-checked: it must be below TextId::Count, since Count itself would index
    // one past the last row.
    const TextEntry& e = kTexts[int(id)];
    // Any value other than English, including one cast from an integer the enum does not name,
    // gives the Japanese column.
    return language == Language::English ? e.english : e.japanese;
}

const char* Text(TextId id) {
    // The application's language member is converted to Language, so any value other than 1 reads
    // Japanese by way of TextIn.
    return TextIn(Language(Application::GetInstance().language), id);
}

Language ReadLanguage(const std::string& code) {
    if (code == "en") return Language::English;
    // An empty code (a missing or blank key) and "ja" pass silently; any other code warns but
    // still gives Japanese, so the game starts. The comparison is case-sensitive: "EN" warns and
    // gives Japanese.
    if (!code.empty() && code != "ja")
        Platform::Warn("language " + Quoted(code) +
                       " is not known (ja or en); the game shows Japanese");
    return Language::Japanese;
}

Language LanguageOfLocale(const std::string& locale) {
    // Any locale of Japanese ("ja_JP.UTF-8", the old alias "japanese"); the C locale, whatever
    // its code set ("C.UTF-8").
    const std::string name = locale.substr(0, locale.find_first_of("_.@"));
    // The name is the part before the first '_', '.' or '@': "en_GB.UTF-8" gives "en" and English,
    // "C.UTF-8" gives "C" and Japanese, and "" gives an empty name and Japanese. The prefix test
    // on the whole locale catches "ja_JP" and "japanese" alike.
    if (name.empty() || locale.rfind("ja", 0) == 0 || name == "C" || name == "POSIX")
        return Language::Japanese;
    return Language::English;
}

namespace {

// The length of the valid UTF-8 sequence at s[i] (a character from U+0020 on that is not a C1
// control), or 0: a byte to show escaped.
size_t PrintableSequence(const std::string& s, size_t i) {
    // Past the end of the string this reads 0, so a sequence cut off at the end fails the
    // continuation test below rather than reading out of bounds.
    const auto byte = [&](size_t k) { return k < s.size() ? uint8_t(s[k]) : uint8_t(0); };
    const uint8_t b = byte(i);
    // Controls below 0x20 and DEL (0x7F) match none of the lead-byte ranges below, so they get n
    // == 0 and are escaped.
    if (b >= 0x20 && b < 0x7F) return 1;
    // The lead byte gives the sequence length. 0xC0 and 0xC1, which only start overlong forms,
    // continuation bytes 0x80–0xBF, and 0xF5–0xFF are never leads.
    size_t n = b >= 0xC2 && b <= 0xDF   ? 2
               : b >= 0xE0 && b <= 0xEF ? 3
               : b >= 0xF0 && b <= 0xF4 ? 4
                                        : 0;
    if (n == 0) return 0;
    // The mask 0x7F >> n keeps the lead byte's payload bits: 0x1F for n = 2, 0x0F for 3, 0x07 for
    // 4.
    uint32_t code = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        // Each following byte must be 10xxxxxx, and its low six bits are appended. For "é" (C3
        // A9): code = 0x03 << 6 | 0x29 = 0xE9.
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // This rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF that
    // F4 leads can reach, and the UTF-16 surrogates U+D800–U+DFFF.
    const bool valid = code >= least[n] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    // The C1 controls U+0080–U+009F are valid UTF-8 but are escaped like the other controls; 0xE9
    // passes, so "é" gives 2.
    return valid && code >= 0xA0 ? n : 0;
}

}  // namespace

std::string Format(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Output longer than 255 bytes is cut, and vsnprintf still ends the buffer with a null, so the
    // return below always finds a terminated string.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Quoted(const std::string& value) {
    std::string shown;
    size_t count = 0;  // characters shown so far
    // i advances by the bytes each piece consumes; count advances by the width that piece shows.
    for (size_t i = 0; i < value.size();) {
        std::string piece;
        size_t n = PrintableSequence(value, i);
        // The backslash is printable ASCII but takes the escape branch, so a backslash in the
        // output always begins an escape.
        if (n > 0 && value[i] != '\\') {
            piece = value.substr(i, n);
        } else {
            // An unprintable byte is escaped alone and scanning resumes at the next byte, so a
            // broken sequence shows each of its bytes as \xHH.
            n = 1;
            switch (value[i]) {
                case '\n':
                    piece = "\\n";
                    break;
                case '\t':
                    piece = "\\t";
                    break;
                case '\r':
                    piece = "\\r";
                    break;
                case '\\':
                    piece = "\\\\";
                    break;
                default: {
                    char hex[8];
                    // The cast through uint8_t keeps a byte such as 0x9B from sign-extending on a
                    // signed char; it shows as \x9B, and four characters plus the null fit in the
                    // buffer.
                    std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(uint8_t(value[i])));
                    piece = hex;
                }
            }
        }
        // A multibyte character counts as one shown character, while an escape counts its own
        // length: "\n" counts 2 and "\x1B" counts 4.
        const size_t width = n > 1 ? 1 : piece.size();
        // The limit is checked before appending, so at most kQuotedLength (40) characters are
        // shown. With 41 'a's, the check at the 41st gives 40 + 1 > 40 and returns 40 a's and "…",
        // while exactly 40 closes without it. An escape that would cross the limit is dropped
        // whole: 39 characters then "\n" stop at 39.
        if (count + width > kQuotedLength) return "'" + shown + "…'";
        shown += piece;
        count += width;
        i += n;
    }
    // An empty value gives ''.
    return "'" + shown + "'";
}

}  // namespace Framework
