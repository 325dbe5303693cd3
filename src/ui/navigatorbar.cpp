/*
 * Implements a row navigator of nine tool buttons that forward to a DataSetModel. Each click goes
 * through run, which turns an exception into operationFailed and then re-evaluates which buttons
 * are enabled. updateButtons also runs on the model's refreshed signal and whenever the insert
 * predicate is replaced, so the enabled state follows the cursor row, the edit state and the
 * model's read-only flag.
 */
#include "navigatorbar.h"

#include "config/error.h"
#include "datasetmodel.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QToolButton>

namespace kgw::ui {

NavigatorBar::NavigatorBar(DataSetModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // button() finds the buttons later by these object names, and updateButtons looks each one up
    // that way, so a name changed here must also change there.
    addButton(QStringLiteral("navFirst"), QStringLiteral("|◀"), tr("First"), &NavigatorBar::onFirst);
    addButton(QStringLiteral("navPrior"), QStringLiteral("◀"), tr("Prior"), &NavigatorBar::onPrior);
    addButton(QStringLiteral("navNext"), QStringLiteral("▶"), tr("Next"), &NavigatorBar::onNext);
    addButton(QStringLiteral("navLast"), QStringLiteral("▶|"), tr("Last"), &NavigatorBar::onLast);
    addButton(QStringLiteral("navInsert"), QStringLiteral("+"), tr("Insert"), &NavigatorBar::onInsert);
    addButton(QStringLiteral("navDelete"), QStringLiteral("−"), tr("Delete"), &NavigatorBar::onDelete);
    addButton(QStringLiteral("navEdit"), QStringLiteral("▲"), tr("Edit"), &NavigatorBar::onEdit);
    addButton(QStringLiteral("navPost"), QStringLiteral("✓"), tr("Post"), &NavigatorBar::onPost);
    addButton(QStringLiteral("navCancel"), QStringLiteral("✕"), tr("Cancel"), &NavigatorBar::onCancel);
    layout->addStretch();

    // Cursor moves and edits made outside the bar reach the buttons through this signal.
    connect(m_model, &DataSetModel::refreshed, this, &NavigatorBar::updateButtons);
    updateButtons();
}

QToolButton *NavigatorBar::addButton(const QString &objectName, const QString &text, const QString &toolTip,
                                     void (NavigatorBar::*slot)())
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setMinimumWidth(26);
    connect(button, &QToolButton::clicked, this, slot);
    layout()->addWidget(button);
    return button;
}

QToolButton *NavigatorBar::button(const QString &objectName) const
{
    // Only direct children are searched, which are the buttons that addButton created. A name that
    // was not added gives null.
    return findChild<QToolButton *>(objectName, Qt::FindDirectChildrenOnly);
}

void NavigatorBar::setInsertAllowed(std::function<bool()> allowed)
{
    m_insertAllowed = std::move(allowed);
    updateButtons();
}

void NavigatorBar::updateButtons()
{
    const kgw::ClientDataSet &dataSet = m_model->dataSet();
    const bool active = dataSet.Active();
    const bool changeable = active && !m_model->readOnly();
    const bool editing = active && m_model->editing();
    const int rows = m_model->rowCount();
    const int current = m_model->currentRow();
    // Example: with 3 rows and the cursor on row 0, First and Prior are disabled and Next and Last
    // enabled; on row 2 it is the other way round. A current row of -1 disables all four.
    button(QStringLiteral("navFirst"))->setEnabled(active && current > 0);
    button(QStringLiteral("navPrior"))->setEnabled(active && current > 0);
    button(QStringLiteral("navNext"))->setEnabled(active && current >= 0 && current < rows - 1);
    button(QStringLiteral("navLast"))->setEnabled(active && current >= 0 && current < rows - 1);
    // With no predicate set, insertion is allowed. A set predicate is asked again on every update.
    button(QStringLiteral("navInsert"))->setEnabled(changeable && (!m_insertAllowed || m_insertAllowed()));
    button(QStringLiteral("navDelete"))->setEnabled(changeable && rows > 0);
    button(QStringLiteral("navEdit"))->setEnabled(changeable && !editing && rows > 0);
    // Post and Cancel depend only on editing, which already requires an active dataset; the
    // read-only flag does not affect them.
    button(QStringLiteral("navPost"))->setEnabled(editing);
    button(QStringLiteral("navCancel"))->setEnabled(editing);
}

void NavigatorBar::run(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const std::exception &error) {
        // The message goes to whatever is connected to operationFailed. The buttons are updated
        // whether or not the operation threw.
        emit operationFailed(messageOf(error));
    }
    updateButtons();
}

void NavigatorBar::onFirst()
{
    run([this] { m_model->first(); });
}

void NavigatorBar::onPrior()
{
    run([this] { m_model->prior(); });
}

void NavigatorBar::onNext()
{
    run([this] { m_model->next(); });
}

void NavigatorBar::onLast()
{
    run([this] { m_model->last(); });
}

void NavigatorBar::onInsert()
{
    run([this] { m_model->append(); });
}

void NavigatorBar::onDelete()
{
    // Confirmation is on unless setConfirmDelete turned it off. Cancel, or closing the question
    // box, skips the delete.
    if (m_confirmDelete && QMessageBox::question(this, tr("Confirm"), tr("Delete record?"),
                                                 QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    run([this] { m_model->deleteCurrent(); });
}

void NavigatorBar::onEdit()
{
    run([this] { m_model->edit(); });
}

void NavigatorBar::onPost()
{
    run([this] { m_model->post(); });
}

void NavigatorBar::onCancel()
{
    run([this] { m_model->cancel(); });
}

} // namespace kgw::ui
