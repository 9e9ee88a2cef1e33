// A Qt generic plugin for the install test: loaded into the installed, unchanged program
// through Qt's own QT_QPA_GENERIC_PLUGINS, it writes the rows of the device list (the view
// named "IDC_DEVICE_LIST") to the file named after the plugin's key, "torvalistreporter:FILE",
// every 200 ms, one "MAC<TAB>ADDRESS" line per row. So the test sees what the user would see
// in the list, without a test hook in the product. Each message box that opens is noted in
// FILE.boxes, one line per box (its text, line breaks as spaces), and closed as its OK would
// close it, so that a second box would be seen as a second line.

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>

namespace {

class ListReporter : public QObject {
  public:
    explicit ListReporter(const QString& path) : path(path) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &ListReporter::Report);
        timer->start(200);
    }

  private:
    void Report() {
        NoteBoxes();
        QByteArray rows;
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* view = qobject_cast<QAbstractItemView*>(widget);
            if (view == nullptr || view->objectName() != "IDC_DEVICE_LIST" || !view->model())
                continue;
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < model->columnCount(); ++column)
                    cells << model->index(row, column).data().toString();
                rows += cells.join('\t').toUtf8() + '\n';
            }
        }
        // Whole files only: the test never reads half a list.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(rows);
            file.commit();
        }
    }

    void NoteBoxes() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            QFile file(path + ".boxes");
            if (file.open(QIODevice::Append)) {
                file.write(box->text().replace('\n', ' ').toUtf8() + '\n');
                file.close();
            }
            box->done(QMessageBox::Ok);
        }
    }

    QString path;
};

}  // namespace

class ListReporterPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "list_reporter.json")

  public:
    QObject* create(const QString&, const QString& rowsFile) override {
        return new ListReporter(rowsFile);
    }
};

#include "list_reporter.moc"
