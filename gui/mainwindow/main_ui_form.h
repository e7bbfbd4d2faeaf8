// The main window's form: the widgets, their sizes and layout, built on the window.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

struct Ui_MainUI {
  QVBoxLayout* verticalLayout_2 = nullptr;
  QLabel* sw_label = nullptr;
  QHBoxLayout* horizontalLayout_5 = nullptr;
  QHBoxLayout* horizontalLayout_3 = nullptr;
  QLabel* l_connectName = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QComboBox* cb_linkname = nullptr;
  QToolButton* tb_detailOption = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QPushButton* pb_connect = nullptr;
  QPushButton* pb_disConnect = nullptr;
  QWidget* widget = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QHBoxLayout* horizontalLayout_4 = nullptr;
  QPushButton* pb_ProxySetting = nullptr;

  void setupUi(QDialog* window) {
    constexpr int kUnbounded = 16777215;
    if (window->objectName().isEmpty()) window->setObjectName(QStringLiteral("MainUI"));
    window->resize(400, 270);
    window->setMinimumSize(400, 270);
    window->setMaximumSize(600, 270);
    window->setWindowIcon(QIcon(QStringLiteral(":/Global/Resources/Icon/ICON.ico")));
    window->setWindowTitle(QStringLiteral("Form"));

    verticalLayout_2 = new QVBoxLayout(window);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    sw_label = new QLabel(window);
    sw_label->setObjectName(QStringLiteral("sw_label"));
    sw_label->setMinimumSize(400, 91);
    sw_label->setMaximumSize(kUnbounded, kUnbounded);
    sw_label->setStyleSheet(QStringLiteral("border-image: url(:/Global/Resources/Bitmap/background_mainwnd.png);"));
    verticalLayout_2->addWidget(sw_label);
    verticalLayout_2->addItem(new QSpacerItem(17, 18, QSizePolicy::Minimum, QSizePolicy::Expanding));

    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    l_connectName = new QLabel(window);
    l_connectName->setObjectName(QStringLiteral("l_connectName"));
    l_connectName->setMinimumSize(0, 17);
    l_connectName->setMaximumSize(kUnbounded, 17);
    horizontalLayout_3->addWidget(l_connectName);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    cb_linkname = new QComboBox(window);
    cb_linkname->setObjectName(QStringLiteral("cb_linkname"));
    cb_linkname->setFixedSize(240, 30);
    cb_linkname->setEditable(false);
    cb_linkname->setMaxVisibleItems(17);
    cb_linkname->setIconSize(QSize(10, 10));
    cb_linkname->setStyleSheet(QString());
    horizontalLayout->addWidget(cb_linkname);
    tb_detailOption = new QToolButton(window);
    tb_detailOption->setObjectName(QStringLiteral("tb_detailOption"));
    tb_detailOption->setFixedSize(30, 30);
    QFont toolFont(QStringLiteral("微软雅黑"));
    toolFont.setUnderline(false);
    tb_detailOption->setFont(toolFont);
    tb_detailOption->setIcon(QIcon(QStringLiteral(":/Global/Resources/Icon/gear.png")));
    tb_detailOption->setIconSize(QSize(24, 24));
    horizontalLayout->addWidget(tb_detailOption);
    horizontalLayout_3->addLayout(horizontalLayout);
    horizontalLayout_5->addLayout(horizontalLayout_3);
    horizontalLayout_5->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout_5);
    verticalLayout_2->addItem(new QSpacerItem(20, 9, QSizePolicy::Minimum, QSizePolicy::Expanding));

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pb_connect = new QPushButton(window);
    pb_connect->setObjectName(QStringLiteral("pb_connect"));
    pb_connect->setMinimumSize(120, 30);
    pb_connect->setMaximumSize(kUnbounded, 30);
    horizontalLayout_2->addWidget(pb_connect);
    pb_disConnect = new QPushButton(window);
    pb_disConnect->setObjectName(QStringLiteral("pb_disConnect"));
    pb_disConnect->setMinimumSize(120, 30);
    pb_disConnect->setMaximumSize(kUnbounded, 30);
    horizontalLayout_2->addWidget(pb_disConnect);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout_2);
    verticalLayout_2->addItem(new QSpacerItem(17, 9, QSizePolicy::Minimum, QSizePolicy::Expanding));

    widget = new QWidget(window);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setMinimumSize(400, 35);
    widget->setMaximumSize(kUnbounded, 35);
    widget->setStyleSheet(QStringLiteral("border-image: url(:/Global/Resources/Bitmap/back.png);"));
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pb_ProxySetting = new QPushButton(widget);
    pb_ProxySetting->setObjectName(QStringLiteral("pb_ProxySetting"));
    pb_ProxySetting->setMinimumHeight(30);
    pb_ProxySetting->setStyleSheet(QStringLiteral("text-decoration: underline;\nborder:none;\ntext-align : right;"));
    horizontalLayout_4->addWidget(pb_ProxySetting);
    horizontalLayout_4->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_4);
    verticalLayout_2->addWidget(widget);

    QWidget::setTabOrder(pb_connect, cb_linkname);
    QWidget::setTabOrder(cb_linkname, tb_detailOption);
    QMetaObject::connectSlotsByName(window);
  }
};
