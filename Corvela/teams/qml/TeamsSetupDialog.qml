pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelnor.Session
import Pelnor.Languages
import Pelnor.Teams
import Pelnor.Controls

// The Teams setup wizard: why to connect, registering the organization's app, granting its
// permissions, the two IDs and the sign-in, one step at a time with Back and the step's
// primary button pinned under it. show() opens it afresh at `startStep`; it closes only by
// Close, Escape, Done or Sign in later.
Window {
    id: root

    required property Engine engine
    // The step to open at: 0 intro, 3 the IDs.
    property int startStep: 0

    component Tr: InterfaceText {
        engine: root.engine
    }
    readonly property TeamsSetupView setup: TeamsSetupView {
        engine: root.engine
    }
    readonly property Tr titleText: Tr { source: "连接 Teams / Connect Teams" }
    readonly property Tr closeText: Tr { source: "关闭 / Close" }
    readonly property Tr copyText: Tr { source: "拷贝 / Copy" }
    readonly property Tr copiedText: Tr { source: "已拷贝 / Copied" }
    readonly property Tr backText: Tr { source: "上一步 / Back" }
    readonly property Tr startText: Tr { source: "开始登记 / Start" }
    readonly property Tr nextText: Tr { source: "下一步 / Next" }
    readonly property Tr doneText: Tr { source: "完成 / Done" }
    readonly property Tr laterText: Tr { source: "以后再登录 / Sign in later" }
    readonly property Tr introTitle: Tr { source: "让柯维拉读你的 Teams 对话 / Let Corvela read your Teams chats" }
    readonly property Tr introText: Tr {
        source: "连接后，可以在项目的提问页里选一段 Teams 对话，根据会议记录起草回复。只读取你自己的聊天，不会往 Teams 里写任何东西。 / Once connected, a project's ask page can take a Teams conversation and draft a reply from the records. It reads your own chats only and writes nothing to Teams."
    }
    readonly property Tr introCost: Tr {
        source: "微软要求每个组织先登记一个自己的应用，再由管理员批准它读取聊天。这件事每个组织只做一次，大约 5 分钟，需要 Microsoft 365 的管理员（应用程序管理员或更高）。之后，同事拿到两个 ID 就能直接连接。 / Microsoft asks each organization to register an app of its own and have an administrator approve it reading chats. That is done once per organization, takes about 5 minutes, and needs a Microsoft 365 administrator (Application Administrator or higher). After that, colleagues connect with just the two IDs."
    }
    readonly property Tr haveIdsText: Tr { source: "我已经有两个 ID / I already have the two IDs" }
    readonly property Tr registerTitle: Tr { source: "登记应用 / Register the app" }
    readonly property list<Tr> registerRows: [
        Tr { source: "用管理员账号打开 Microsoft Entra 管理中心的「应用注册」，点「新注册」。 / Open App registrations in the Microsoft Entra admin center with an administrator account, and choose New registration." },
        Tr { source: "名称可以随意，例如 / Any name will do, for example" },
        Tr { source: "「受支持的帐户类型」选只限本组织（单租户）。 / For Supported account types, choose this organization only (single tenant)." },
        Tr { source: "「重定向 URI」的平台选「公共客户端/本机（移动和桌面）」，地址填 / For Redirect URI, choose the platform Public client/native (mobile & desktop) and enter" },
        Tr { source: "点「注册」。 / Choose Register." }
    ]
    readonly property Tr entraText: Tr { source: "打开 Microsoft Entra / Open Microsoft Entra" }
    readonly property Tr permissionsTitle: Tr { source: "允许读取聊天 / Allow reading chats" }
    readonly property list<Tr> permissionRows: [
        Tr { source: "在刚登记的应用里打开「API 权限」，点「添加权限」，选 Microsoft Graph，再选「委托的权限」。 / In the app you just registered, open API permissions, choose Add a permission, then Microsoft Graph, then Delegated permissions." },
        Tr { source: "搜索并勾选下面两项，点「添加权限」。User.Read 默认已经有了。 / Search for these two, tick them and choose Add permissions. User.Read is there already." },
        Tr { source: "点「代表组织授予管理员同意」并确认。三项权限的状态都变成已授予就好了。 / Choose Grant admin consent for your organization and confirm. All three permissions should then show as granted." }
    ]
    readonly property Tr permissionsNote: Tr {
        source: "这些权限只允许登录的人读取他自己的聊天和基本资料，不能发消息，也看不到别人的聊天。 / These permissions let the person who signs in read their own chats and basic profile. They cannot send messages or see anyone else's chats."
    }
    readonly property Tr idsTitle: Tr { source: "填入两个 ID / Enter the two IDs" }
    readonly property Tr idsText: Tr {
        source: "两个 ID 都在应用的「概述」页上。也可以把整段文字粘贴进任意一格，会自动分开。 / Both IDs are on the app's Overview page. You can also paste the whole block into either field and they are told apart."
    }
    readonly property Tr clientLabel: Tr { source: "应用程序（客户端）ID / Application (client) ID" }
    readonly property Tr tenantLabel: Tr { source: "目录（租户）ID / Directory (tenant) ID" }
    readonly property Tr hintText: Tr {
        source: "ID 的样子是 8-4-4-4-12 位的字母和数字，例如 1a2b3c4d-0000-1111-2222-333344445555。 / An ID is letters and digits in groups of 8-4-4-4-12, like 1a2b3c4d-0000-1111-2222-333344445555."
    }
    readonly property Tr switchText: Tr { source: "换成另一个应用会断开现在的登录。 / Changing to another app disconnects the current sign-in." }
    readonly property Tr shareText: Tr { source: "拷贝给同事 / Copy for colleagues" }
    readonly property Tr shareNote: Tr {
        source: "同事在自己的柯维拉里打开这个向导，选「我已经有两个 ID」，把这段文字粘贴进来就行。 / A colleague opens this guide in their own Corvela, chooses I already have the two IDs, and pastes this text."
    }
    readonly property Tr signInTitle: Tr { source: "登录 / Sign in" }
    readonly property Tr connectedNote: Tr {
        source: "现在可以在项目的提问页点输入框旁边的 Teams 按钮，选一段对话来起草回复。 / You can now use the Teams button beside the question field on a project's ask page to pick a conversation and draft a reply."
    }
    readonly property Tr signInNote: Tr {
        source: "用你的工作账号登录 Microsoft。登录会和其他设置一起通过同步文件夹同步到你的其他设备，不用每台都登录。 / Sign in to Microsoft with your work account. The sign-in is shared with your other devices through the sync folder with the other settings, so one sign-in is enough."
    }
    readonly property Tr signInText: Tr { source: "登录 Microsoft / Sign in to Microsoft" }

    // Opens the wizard afresh at `startStep`, from the stored registration.
    function begin() {
        root.setup.open(root.startStep);
        root.show();
        root.requestActivate();
    }

    objectName: "teams-setup-dialog"
    title: root.titleText.text
    width: 580
    height: 640
    minimumWidth: 540
    minimumHeight: 580
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: root.palette.window

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: root.close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10

            PushButton {
                objectName: "teams-setup-close"
                text: root.closeText.text
                onClicked: root.close()
            }
            Label {
                text: root.titleText.text
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            // Balances the Close button so the title sits in the middle.
            Item {
                Layout.preferredWidth: 60
            }
        }

        ScrollView {
            id: scroll

            objectName: "teams-setup-content"
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                x: Math.max(0, (scroll.availableWidth - width) / 2)
                width: Math.min(560, scroll.availableWidth)
                spacing: 18

                Item {
                    Layout.preferredHeight: 2
                }
                Label {
                    objectName: "teams-setup-step"
                    visible: root.setup.step > 0
                    text: root.setup.stepHeader
                    font.weight: Font.DemiBold
                    font.pixelSize: 11
                    color: root.palette.placeholderText
                    Accessible.name: "teams-setup-step"
                    Layout.leftMargin: 20
                }

                // Intro.
                ColumnLayout {
                    visible: root.setup.step === 0
                    spacing: 14
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    Image {
                        source: "../icons/chats.svg"
                        sourceSize: Qt.size(40, 40)
                    }
                    Label {
                        text: root.introTitle.text
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Label {
                        text: root.introText.text
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Label {
                        text: root.introCost.text
                        color: root.palette.placeholderText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    PushButton {
                        objectName: "teams-setup-have-ids"
                        text: root.haveIdsText.text
                        Accessible.name: "teams-setup-have-ids"
                        onClicked: root.setup.haveIds()
                    }
                }

                // Registering the app.
                ColumnLayout {
                    visible: root.setup.step === 1
                    spacing: 14
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    Label {
                        text: root.registerTitle.text
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    NumberedRowDelegate {
                        number: 1
                        text: root.registerRows[0].text

                        PushButton {
                            objectName: "teams-setup-entra"
                            text: root.entraText.text
                            icon.source: "../icons/open-external.svg"
                            icon.color: "transparent"
                            onClicked: root.setup.openEntra()
                        }
                    }
                    NumberedRowDelegate {
                        number: 2
                        text: root.registerRows[1].text

                        CopyChipView {
                            objectName: "teams-setup-chip-name"
                            setup: root.setup
                            value: "Corvela"
                            copyText: root.copyText.text
                            copiedText: root.copiedText.text
                        }
                    }
                    NumberedRowDelegate {
                        number: 3
                        text: root.registerRows[2].text
                    }
                    NumberedRowDelegate {
                        number: 4
                        text: root.registerRows[3].text

                        CopyChipView {
                            objectName: "teams-setup-chip-redirect"
                            setup: root.setup
                            value: root.setup.redirectUri
                            copyText: root.copyText.text
                            copiedText: root.copiedText.text
                        }
                    }
                    NumberedRowDelegate {
                        number: 5
                        text: root.registerRows[4].text
                    }
                }

                // The permissions.
                ColumnLayout {
                    visible: root.setup.step === 2
                    spacing: 14
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    Label {
                        text: root.permissionsTitle.text
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    NumberedRowDelegate {
                        number: 1
                        text: root.permissionRows[0].text
                    }
                    NumberedRowDelegate {
                        number: 2
                        text: root.permissionRows[1].text

                        CopyChipView {
                            objectName: "teams-setup-chip-chat-read"
                            setup: root.setup
                            value: "Chat.Read"
                            copyText: root.copyText.text
                            copiedText: root.copiedText.text
                        }
                        CopyChipView {
                            objectName: "teams-setup-chip-offline"
                            setup: root.setup
                            value: "offline_access"
                            copyText: root.copyText.text
                            copiedText: root.copiedText.text
                        }
                    }
                    NumberedRowDelegate {
                        number: 3
                        text: root.permissionRows[2].text
                    }
                    Label {
                        text: root.permissionsNote.text
                        font.pixelSize: 11
                        color: root.palette.placeholderText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }

                // The two IDs.
                ColumnLayout {
                    visible: root.setup.step === 3
                    spacing: 14
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    Label {
                        text: root.idsTitle.text
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Label {
                        text: root.idsText.text
                        color: root.palette.placeholderText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    ColumnLayout {
                        spacing: 5
                        Layout.fillWidth: true

                        Label {
                            text: root.clientLabel.text
                            font.pixelSize: 11
                            font.weight: Font.Medium
                        }
                        FramedTextField {
                            objectName: "teams-client-id"
                            text: root.setup.clientID
                            placeholderText: "00000000-0000-0000-0000-000000000000"
                            font.family: "monospace"
                            font.pixelSize: 11
                            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                            Accessible.name: "teams-client-id"
                            Layout.fillWidth: true
                            onTextEdited: root.setup.edit(text, true)
                        }
                    }
                    ColumnLayout {
                        spacing: 5
                        Layout.fillWidth: true

                        Label {
                            text: root.tenantLabel.text
                            font.pixelSize: 11
                            font.weight: Font.Medium
                        }
                        FramedTextField {
                            objectName: "teams-tenant-id"
                            text: root.setup.tenantID
                            placeholderText: "00000000-0000-0000-0000-000000000000"
                            font.family: "monospace"
                            font.pixelSize: 11
                            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                            Accessible.name: "teams-tenant-id"
                            Layout.fillWidth: true
                            onTextEdited: root.setup.edit(text, false)
                        }
                    }
                    RowLayout {
                        objectName: "teams-setup-hint"
                        visible: root.setup.showsHint
                        spacing: 6
                        Layout.fillWidth: true

                        Image {
                            source: "../icons/error.svg"
                            sourceSize: Qt.size(12, 12)
                            Layout.alignment: Qt.AlignTop
                        }
                        Label {
                            text: root.hintText.text
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                    Label {
                        objectName: "teams-setup-switch-warning"
                        visible: root.setup.warnsOfSwitch
                        text: root.switchText.text
                        font.pixelSize: 11
                        color: root.palette.placeholderText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    PushButton {
                        readonly property bool shareCopied: root.setup.copied !== "" && root.setup.copied === root.setup.shareText

                        objectName: "teams-setup-share"
                        visible: root.setup.idsValid
                        text: shareCopied ? root.copiedText.text : root.shareText.text
                        icon.source: shareCopied ? "../icons/copied.svg" : "../icons/copy.svg"
                        // The copied tick keeps its green; the copy symbol is the button's.
                        icon.color: shareCopied ? "transparent" : root.palette.buttonText
                        Accessible.name: "teams-setup-share"
                        onClicked: root.setup.copyShare()
                    }
                    Label {
                        visible: root.setup.idsValid
                        text: root.shareNote.text
                        font.pixelSize: 11
                        color: root.palette.placeholderText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }

                // The sign-in.
                ColumnLayout {
                    visible: root.setup.step === 4
                    spacing: 14
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    Label {
                        text: root.signInTitle.text
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        objectName: "teams-setup-connected"
                        visible: root.setup.connected
                        spacing: 6
                        Accessible.name: "teams-setup-connected"
                        Layout.fillWidth: true

                        Image {
                            source: "../icons/connected.svg"
                            sourceSize: Qt.size(16, 16)
                        }
                        Label {
                            objectName: "teams-setup-connected-text"
                            text: root.setup.connectedText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                    Label {
                        visible: root.setup.connected
                        text: root.connectedNote.text
                        color: root.palette.placeholderText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Label {
                        visible: !root.setup.connected
                        text: root.signInNote.text
                        color: root.palette.placeholderText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        visible: !root.setup.connected
                        spacing: 10

                        AccentButton {
                            objectName: "teams-connect"
                            text: root.signInText.text
                            enabled: !root.setup.busy && root.setup.hasRegistration
                            Accessible.name: "teams-connect"
                            onClicked: root.setup.signIn()
                        }
                        Spinner {
                            objectName: "teams-setup-busy"
                            visible: root.setup.busy
                            running: root.setup.busy
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 20
                        }
                    }
                    RowLayout {
                        visible: !root.setup.connected && root.setup.lastError !== ""
                        spacing: 6
                        Layout.fillWidth: true

                        Image {
                            source: "../icons/error.svg"
                            sourceSize: Qt.size(12, 12)
                            Layout.alignment: Qt.AlignTop
                        }
                        Label {
                            objectName: "teams-setup-error"
                            text: root.setup.lastError
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
                Item {
                    Layout.preferredHeight: 2
                }
            }
        }

        // The bottom bar, pinned under the scrolling content.
        Rectangle {
            color: root.palette.alternateBase
            implicitHeight: bar.implicitHeight + 24
            Layout.fillWidth: true

            RowLayout {
                id: bar

                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                anchors.topMargin: 12
                anchors.bottomMargin: 12

                PushButton {
                    objectName: "teams-setup-back"
                    visible: root.setup.step > 0
                    text: root.backText.text
                    Accessible.name: "teams-setup-back"
                    onClicked: root.setup.back()
                }
                Item {
                    Layout.fillWidth: true
                }
                AccentButton {
                    objectName: "teams-setup-next"
                    visible: root.setup.step < 4
                    text: root.setup.step === 0 ? root.startText.text : root.nextText.text
                    enabled: root.setup.step !== 3 || root.setup.idsValid
                    Accessible.name: "teams-setup-next"
                    onClicked: root.setup.next()
                }
                PushButton {
                    objectName: "teams-setup-done"
                    visible: root.setup.step === 4
                    text: root.setup.connected ? root.doneText.text : root.laterText.text
                    highlighted: root.setup.connected
                    Accessible.name: "teams-setup-done"
                    onClicked: root.close()
                }
            }
        }
    }
}
