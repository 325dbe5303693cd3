/*
 * Builds the SQL editor dialog: a QScintilla editor with SQL colouring and a line-number gutter
 * beside an OK/Cancel column. FSQLText holds the lines; a show requested by the program loads them
 * into the editor joined with CR LF, and only OK reads the editor's text back into them.
 */
#include "sqlpopupform.h"

#include "textlines.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kgw::ui {

namespace {

// A typewriter style hint keeps a fixed-width substitute when Courier New is absent; 13 pixels
// become 9.75 points, 11 become 8.25.
QFont editorFont(int pixels)
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    // The editor sizes its fonts in points; this is the pixel size on a 96 dpi screen.
    font.setPointSizeF(pixels * 72.0 / 96.0);
    return font;
}

// Colouring: comments green, keywords blue, strings red, the rest black.
void colourSql(QsciLexerSQL &lexer)
{
    const QFont font = editorFont(13);
    lexer.setDefaultFont(font);
    // Style -1 sets every style at once, so these come first and the per-style colours below
    // override them.
    lexer.setFont(font, -1);
    lexer.setDefaultColor(Qt::black);
    lexer.setColor(Qt::black, -1);
    lexer.setPaper(Qt::white, -1);
    for (int style :
         {QsciLexerSQL::Comment, QsciLexerSQL::CommentLine, QsciLexerSQL::CommentDoc, QsciLexerSQL::CommentLineHash,
          QsciLexerSQL::PlusComment, QsciLexerSQL::CommentDocKeyword, QsciLexerSQL::CommentDocKeywordError})
        lexer.setColor(QColor(0, 128, 0), style);
    for (int style : {QsciLexerSQL::Keyword, QsciLexerSQL::PlusKeyword, QsciLexerSQL::PlusPrompt})
        lexer.setColor(Qt::blue, style);
    for (int style : {QsciLexerSQL::SingleQuotedString, QsciLexerSQL::DoubleQuotedString})
        lexer.setColor(Qt::red, style);
}

} // namespace

TFormSQLPopUp::TFormSQLPopUp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSQLPopUp"));
    setWindowTitle(tr("SQL Editor"));
    resize(870, 500);

    SynSQL = new QsciScintilla(this);
    SynSQL->setObjectName(QStringLiteral("SynSQL"));
    setUpEditor();

    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TFormSQLPopUp::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFormSQLPopUp::btnCancelClick);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(SynSQL, 1);
    layout->addLayout(buttons);

    // Centres the 870 by 500 rect on the primary screen's free area; without a primary screen the
    // position is left to the window system.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormSQLPopUp::setUpEditor()
{
    auto *lexer = new QsciLexerSQL(SynSQL);
    colourSql(*lexer);
    SynSQL->setLexer(lexer);
    SynSQL->setUtf8(true);
    // CR LF line ends match the join in FormShow.
    SynSQL->setEolMode(QsciScintilla::EolWindows);

    // A line-number gutter in a smaller face than the text.
    SynSQL->setMarginType(0, QsciScintilla::NumberMargin);
    SynSQL->setMarginsFont(editorFont(11));
    SynSQL->setMarginWidth(0, QStringLiteral("00000"));
    SynSQL->setMarginLineNumbers(0, true);
}

void TFormSQLPopUp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as restoring from minimised, come from the window system; reloading
    // then would wipe unsaved edits.
    if (!event->spontaneous())
        FormShow();
}

void TFormSQLPopUp::FormShow()
{
    SynSQL->setText(FSQLText.join(QStringLiteral("\r\n")));
}

void TFormSQLPopUp::btnOKClick()
{
    // Any line break is accepted, and a final one adds no empty line.
    FSQLText = linesFromText(SynSQL->text());
    accept();
}

void TFormSQLPopUp::btnCancelClick()
{
    reject();
}

} // namespace kgw::ui
