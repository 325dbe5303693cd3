#pragma once

// Helpers for the editor widget tests: driving modal dialogs, clicking grid cells, building and reading packets.

#include "dataset/clientdataset.h"
#include "mapping/mappingstore.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/delegates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace editortest {

// Runs `action` on the next modal widget that appears (polling, since exec() only returns once it is closed).
inline void onNextModal(std::function<void(QWidget *)> action, QWidget *previous = nullptr)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action, previous] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == previous)
            return;
        poll->stop();
        poll->deleteLater();
        action(modal);
    });
    poll->start();
}

// Accepts the next message box and hands back its text through `text`.
inline void acceptNextMessage(QString *text, QWidget *previous = nullptr)
{
    onNextModal(
        [text](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                if (text)
                    *text = box->text();
                box->accept();
            } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                dialog->reject();
            }
        },
        previous);
}

// Runs `action` on the next message box that appears, leaving other modal dialogs (a file dialog before it) alone.
inline void onNextMessageBox(std::function<void(QMessageBox *)> action)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        action(box);
    });
    poll->start();
}

// Answers the next question box with `answer`, handing back its text through `text`.
inline void answerNextQuestion(QMessageBox::StandardButton answer, QString *text)
{
    onNextMessageBox([answer, text](QMessageBox *box) {
        if (text)
            *text = box->text();
        box->button(answer)->click();
    });
}

// Lets queued grid refreshes run, then takes a fresh snapshot.
inline void settle(kgw::ui::DataGrid *grid)
{
    QCoreApplication::processEvents();
    grid->model()->refresh();
}

// Clicks the ellipsis button of a cell.
inline void clickCellButton(kgw::ui::DataGrid *grid, int row, const QString &columnName)
{
    QTableView *view = grid->view();
    const QModelIndex cell = grid->model()->index(row, grid->columnIndex(columnName));
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      kgw::ui::GridDelegate::buttonRect(view->visualRect(cell)).center());
}

inline void setCell(kgw::ui::DataGrid *grid, int row, const QString &columnName, const QString &value)
{
    kgw::ui::DataSetModel *model = grid->model();
    QVERIFY(model->setData(model->index(row, grid->columnIndex(columnName)), value));
}

// A nested table's rows as lists of the named fields' texts.
inline QList<QStringList> rowsOf(kgw::ClientDataSet &dataSet, const QStringList &fields)
{
    QList<QStringList> rows;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        QStringList row;
        for (const QString &field : fields)
            row << dataSet.FieldByName(field).AsString();
        rows << row;
    }
    return rows;
}

// A packet of the given layout with rows of values for the named fields.
inline QByteArray packetOf(kgw::MappingLayout layout, const QStringList &fields, const QList<QVariantList> &rows)
{
    kgw::ClientDataSet dataSet;
    kgw::DefineMappingLayout(dataSet, layout);
    dataSet.CreateDataSet();
    for (const QVariantList &row : rows) {
        dataSet.Append();
        for (int i = 0; i < fields.size() && i < row.size(); ++i) {
            if (row.at(i).typeId() == QMetaType::QByteArray)
                dataSet.FieldByName(fields.at(i)).SetAsBytes(row.at(i).toByteArray());
            else if (!row.at(i).isNull())
                dataSet.FieldByName(fields.at(i)).SetAsString(row.at(i).toString());
        }
        dataSet.Post();
    }
    dataSet.MergeChangeLog();
    return dataSet.GetData();
}

} // namespace editortest
