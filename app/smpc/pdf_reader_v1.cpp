#include "smpc/pdf_reader_v1.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "shell/theme.h"

namespace orva::smpc {

PDF48ViewerApp::PDF48ViewerApp(QWidget* window) : QObject(window), m_window(window) {
    window->setObjectName(QStringLiteral("reader_window"));
    window->setWindowTitle(QStringLiteral("Visualizzatore Avanzato Paragrafo 4.8 V32 - AI Powered"));
    window->resize(1300, 950);
    shell::theme::apply_reader_theme(window);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* top = new QWidget(window);
    top->setObjectName(QStringLiteral("reader_top_bar"));
    top->setStyleSheet(QStringLiteral("QWidget#reader_top_bar { background-color: #2b2b2b; border-radius: 6px; }"));
    auto* top_layout = new QHBoxLayout(top);
    m_status = new QLabel(QStringLiteral("Nessun file selezionato"), top);
    m_status->setObjectName(QStringLiteral("reader_status"));
    m_status->setStyleSheet(QStringLiteral("color: #9a9a9a;"));
    top_layout->addWidget(m_status, 1);
    layout->addWidget(top);

    m_medicine_name = new QLabel(window);
    m_medicine_name->setObjectName(QStringLiteral("reader_file_name"));
    QFont big = m_medicine_name->font();
    big.setPointSize(20);
    big.setBold(true);
    m_medicine_name->setFont(big);
    m_medicine_name->setWordWrap(true);
    m_medicine_name->setMaximumWidth(1100);
    m_medicine_name->setStyleSheet(QStringLiteral("color: #5dade2;"));
    layout->addWidget(m_medicine_name);

    m_notice = new QLabel(window);
    m_notice->setObjectName(QStringLiteral("reader_notice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color: #e6e6e6;"));
    layout->addWidget(m_notice);
    layout->addStretch(1);
}

void PDF48ViewerApp::load_file_from_path(const QString& path) {
    if (path.isEmpty() || !path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) return;
    m_current_file_path = path;
    load_and_analyze(path);
}

void PDF48ViewerApp::load_and_analyze(const QString& direct_path) {
    const QString name = QFileInfo(direct_path).fileName();
    if (m_status) m_status->setText(name);
    if (m_medicine_name) m_medicine_name->setText(name);
    if (m_notice)
        m_notice->setText(QStringLiteral("L'analisi della sezione 4.8 non è ancora disponibile in questa versione."));
}

}  // namespace orva::smpc
