<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="ru" sourcelanguage="en">
    <context>
        <name>DiagnosticReportSuccessPage</name>
        <message>
            <source>The archive &lt;b&gt;%1&lt;/b&gt; was saved to the Desktop.</source>
            <translation>Архив &lt;b&gt;%1&lt;/b&gt; сохранён на рабочем столе.</translation>
        </message>
    </context>
    <context>
        <name>DiagnosticReportSuccessPageForm.ui</name>
        <message>
            <source>Diagnostic Report Created</source>
            <translation>Диагностический отчёт создан</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Закрыть</translation>
        </message>
        <message>
            <source>Show File Location</source>
            <translation>Показать расположение файла</translation>
        </message>
    </context>
    <context>
        <name>HOLNConnectionErrorPageForm.ui</name>
        <message>
            <source>Hollin is Not Responding</source>
            <translation>Hollin не отвечает</translation>
        </message>
        <message>
            <source>An unknown error occurred while connecting to the Hollin.
Please restart your computer and try again.</source>
            <translation>При подключении к Hollin произошла неизвестная ошибка.
Перезагрузите компьютер и повторите попытку.</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Выйти</translation>
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation>Создать диагностический отчёт</translation>
        </message>
    </context>
    <context>
        <name>HomePage</name>
        <message>
            <source>Signed in: &lt;strong&gt;%1&lt;/strong&gt;</source>
            <translation>Вход выполнен: &lt;strong&gt;%1&lt;/strong&gt;</translation>
        </message>
    </context>
    <context>
        <name>HomePageForm.ui</name>
        <message>
            <source>Home</source>
            <translation>Главная</translation>
        </message>
    </context>
    <context>
        <name>LoadingPageForm.ui</name>
        <message>
            <source>Loading, please wait...</source>
            <translation>Загрузка, подождите...</translation>
        </message>
    </context>
    <context>
        <name>LoginPage</name>
        <message>
            <source>We are sorry, we could not complete that action.
Please check your Internet connection or try again.</source>
            <translation>К сожалению, не удалось выполнить это действие.
Проверьте подключение к Интернету или повторите попытку.</translation>
        </message>
    </context>
    <context>
        <name>LoginPageForm.ui</name>
        <message>
            <source>Sign In</source>
            <translation>Вход</translation>
        </message>
        <message>
            <source>Sign In...</source>
            <translation>Войти...</translation>
        </message>
        <message>
            <source>If you do not have an account, you can create one as part of the sign-in process.</source>
            <translation>Если у вас нет учётной записи, её можно создать при входе.</translation>
        </message>
        <message>
            <source>If you do not see the sign-in form in your browser, click the "Sign In" button again.</source>
            <translation>Если форма входа не появилась в браузере, нажмите кнопку «Войти» ещё раз.</translation>
        </message>
    </context>
    <context>
        <name>LogoutPageForm.ui</name>
        <message>
            <source>Confirm Sign-out</source>
            <translation>Подтверждение выхода</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>Выйти из учётной записи</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Отмена</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPage</name>
        <message>
            <source>An update to the &lt;strong&gt;Qorvane&lt;/strong&gt; is required to continue with &lt;strong&gt;%1&lt;/strong&gt;.</source>
            <translation>Чтобы продолжить работу с &lt;strong&gt;%1&lt;/strong&gt;, требуется обновить &lt;strong&gt;Qorvane&lt;/strong&gt;.</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPageForm.ui</name>
        <message>
            <source>Update Required</source>
            <translation>Требуется обновление</translation>
        </message>
        <message>
            <source>Please check the &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; to install the latest updates.</source>
            <translation>Установите последние обновления через &lt;strong&gt;Brannor Mirrow&lt;/strong&gt;.</translation>
        </message>
        <message>
            <source>Open Website...</source>
            <translation>Открыть сайт...</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Закрыть</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPage</name>
        <message>
            <source>We are sorry, we are still not able to contact our servers.
Please ensure you are connected to the Internet and try again.</source>
            <translation>К сожалению, связаться с нашими серверами по-прежнему не удаётся.
Убедитесь, что есть подключение к Интернету, и повторите попытку.</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPageForm.ui</name>
        <message>
            <source>We are sorry, a network problem occurred.</source>
            <translation>К сожалению, возникла проблема с сетью.</translation>
        </message>
        <message>
            <source>We could not contact our license servers. Your computer may not be connected to the Internet or our servers may be unavailable.</source>
            <translation>Не удалось связаться с нашими серверами лицензий. Возможно, компьютер не подключён к Интернету или серверы недоступны.</translation>
        </message>
        <message>
            <source>Please ensure you are connected to the Internet. If the problem persists, please try again later.</source>
            <translation>Убедитесь, что есть подключение к Интернету. Если проблема не исчезнет, повторите попытку позже.</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Выйти</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>Повторить</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPage</name>
        <message>
            <source>The following applications must be closed before the &lt;strong&gt;%1&lt;/strong&gt; update can proceed.</source>
            <translation>Чтобы продолжить обновление &lt;strong&gt;%1&lt;/strong&gt;, закройте следующие приложения.</translation>
        </message>
        <message>
            <source>Please save your work, close the applications and click 'Quit &amp; Install Update'.</source>
            <translation>Сохраните работу, закройте приложения и нажмите «Выйти и установить обновление».</translation>
        </message>
        <message>
            <source>Please save your work and close the applications. The update will be installed automatically.</source>
            <translation>Сохраните работу и закройте приложения. Обновление будет установлено автоматически.</translation>
        </message>
        <message>
            <source>Quit &amp; Install Update</source>
            <translation>Выйти и установить обновление</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>ОК</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPageForm.ui</name>
        <message>
            <source>Close Applications to Install Update</source>
            <translation>Закройте приложения для установки обновления</translation>
        </message>
        <message>
            <source>Cancel Update Process</source>
            <translation>Отменить обновление</translation>
        </message>
    </context>
    <context>
        <name>StringConstants</name>
        <message>
            <source>If the problem persists, you can create a diagnostic report to send to &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</source>
            <translation>Если проблема не исчезнет, создайте диагностический отчёт и отправьте его в &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</translation>
        </message>
    </context>
    <context>
        <name>UserMenuPopupForm.ui</name>
        <message>
            <source>MyBrannor...</source>
            <translation>MyBrannor...</translation>
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation>Создать диагностический отчёт</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>Выйти из учётной записи</translation>
        </message>
    </context>
    <context>
        <name>Brannor::Velk::VelkServiceMediator</name>
        <message>
            <source>Login successful</source>
            <translation>Вход выполнен</translation>
        </message>
        <message>
            <source>You can now close the browser window</source>
            <translation>Теперь окно браузера можно закрыть</translation>
        </message>
        <message>
            <source>Update Installation in Progress</source>
            <translation>Идёт установка обновления</translation>
        </message>
        <message>
            <source>Please close all applications</source>
            <translation>Закройте все приложения</translation>
        </message>
        <message>
            <source>Not signed in</source>
            <translation>Вход не выполнен</translation>
        </message>
        <message>
            <source>All applications have closed.
Please click 'Quit &amp; Install Update'.</source>
            <translation>Все приложения закрыты.
Нажмите «Выйти и установить обновление».</translation>
        </message>
        <message>
            <source>All applications have closed.
Your update will be installed.</source>
            <translation>Все приложения закрыты.
Обновление будет установлено.</translation>
        </message>
        <message>
            <source>Welcome to Qorvane. Please sign in with your Brannor account to get started.</source>
            <translation>Добро пожаловать в Qorvane. Войдите с учётной записью Brannor, чтобы начать.</translation>
        </message>
    </context>
</TS>