pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pelnor.Knowledge
import Pelnor.Controls

// The actions of one project: rename, the whole project as a ZIP archive, its digest by the
// language model, its vocabulary, the model's vocabulary suggestions, the vocabulary applied
// to every record, and delete (not for the last project).
FramedMenu {
    id: menu

    required property KnowledgePane pane
    required property string project

    readonly property string uiLang: menu.pane.engine.uiLang

    function tr(pair: string): string {
        return menu.pane.text(pair, menu.uiLang)
    }

    MenuItem {
        objectName: "project-rename-" + menu.project
        text: menu.tr("重命名… / Rename…")
        enabled: menu.pane.renamable
        onTriggered: menu.pane.beginRename(menu.project)
    }
    MenuItem {
        objectName: "project-export-zip-" + menu.project
        text: menu.tr("导出整个项目（zip）… / Export the whole project (zip)…")
        onTriggered: menu.pane.exportProjectZip(menu.project)
    }
    MenuItem {
        objectName: "project-digest-" + menu.project
        // One digest at a time, of a project with meeting records.
        enabled: menu.pane.digesting === "" && menu.pane.engine.aiAvailable
                 && menu.pane.recordProjects.indexOf(menu.project) >= 0
        text: menu.tr("生成项目摘要（跨会议） / Project digest (across sessions)")
        onTriggered: menu.pane.startDigest(menu.project)
    }
    MenuSeparator {}
    MenuItem {
        objectName: "project-vocabulary-" + menu.project
        text: menu.tr("词表与 AI 建议… / Vocabulary and AI suggestions…")
        onTriggered: menu.pane.openVocabulary(menu.project)
    }
    MenuItem {
        objectName: "project-suggest-" + menu.project
        enabled: menu.pane.vocabWorking === "" && menu.pane.engine.aiAvailable
        text: menu.tr("让 AI 补充词表建议 / Suggest vocabulary with AI")
        onTriggered: menu.pane.suggestVocabulary(menu.project)
    }
    MenuItem {
        objectName: "project-apply-vocabulary-" + menu.project
        enabled: menu.pane.vocabWorking === ""
        text: menu.tr("用词表修正本项目所有记录 / Apply vocabulary to all records")
        onTriggered: menu.pane.applyVocabulary(menu.project)
    }
    MenuSeparator {}
    MenuItem {
        objectName: "project-delete-" + menu.project
        enabled: menu.pane.deletable
        text: menu.tr("删除项目… / Delete…")
        onTriggered: menu.pane.beginDeleteProject(menu.project)
    }
}
