<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="zh" sourcelanguage="en">
    <context>
        <name>DiagnosticReportSuccessPage</name>
        <message>
            <source>The archive &lt;b&gt;%1&lt;/b&gt; was saved to the Desktop.</source>
            <translation>归档文件 &lt;b&gt;%1&lt;/b&gt; 已保存到桌面。</translation>
        </message>
    </context>
    <context>
        <name>DiagnosticReportSuccessPageForm.ui</name>
        <message>
            <source>Diagnostic Report Created</source>
            <translation>已创建诊断报告</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>关闭</translation>
        </message>
        <message>
            <source>Show File Location</source>
            <translation>显示文件位置</translation>
        </message>
    </context>
    <context>
        <name>HOLNConnectionErrorPageForm.ui</name>
        <message>
            <source>Hollin is Not Responding</source>
            <translation>Hollin 没有响应</translation>
        </message>
        <message>
            <source>An unknown error occurred while connecting to the Hollin.
Please restart your computer and try again.</source>
            <translation>连接 Hollin 时发生未知错误。
请重新启动计算机后重试。</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>退出</translation>
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation>创建诊断报告</translation>
        </message>
    </context>
    <context>
        <name>HomePage</name>
        <message>
            <source>Signed in: &lt;strong&gt;%1&lt;/strong&gt;</source>
            <translation>已登录：&lt;strong&gt;%1&lt;/strong&gt;</translation>
        </message>
    </context>
    <context>
        <name>HomePageForm.ui</name>
        <message>
            <source>Home</source>
            <translation>主页</translation>
        </message>
    </context>
    <context>
        <name>LoadingPageForm.ui</name>
        <message>
            <source>Loading, please wait...</source>
            <translation>正在加载，请稍候...</translation>
        </message>
    </context>
    <context>
        <name>LoginPage</name>
        <message>
            <source>We are sorry, we could not complete that action.
Please check your Internet connection or try again.</source>
            <translation>很抱歉，无法完成该操作。
请检查您的互联网连接或重试。</translation>
        </message>
    </context>
    <context>
        <name>LoginPageForm.ui</name>
        <message>
            <source>Sign In</source>
            <translation>登录</translation>
        </message>
        <message>
            <source>Sign In...</source>
            <translation>登录...</translation>
        </message>
        <message>
            <source>If you do not have an account, you can create one as part of the sign-in process.</source>
            <translation>如果您还没有帐户，可以在登录过程中创建一个。</translation>
        </message>
        <message>
            <source>If you do not see the sign-in form in your browser, click the "Sign In" button again.</source>
            <translation>如果浏览器中没有显示登录表单，请再次点击“登录”按钮。</translation>
        </message>
    </context>
    <context>
        <name>LogoutPageForm.ui</name>
        <message>
            <source>Confirm Sign-out</source>
            <translation>确认退出登录</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>退出登录</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>取消</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPage</name>
        <message>
            <source>An update to the &lt;strong&gt;Qorvane&lt;/strong&gt; is required to continue with &lt;strong&gt;%1&lt;/strong&gt;.</source>
            <translation>需要更新 &lt;strong&gt;Qorvane&lt;/strong&gt; 才能继续使用 &lt;strong&gt;%1&lt;/strong&gt;。</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPageForm.ui</name>
        <message>
            <source>Update Required</source>
            <translation>需要更新</translation>
        </message>
        <message>
            <source>Please check the &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; to install the latest updates.</source>
            <translation>请在 &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; 中安装最新更新。</translation>
        </message>
        <message>
            <source>Open Website...</source>
            <translation>打开网站...</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>关闭</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPage</name>
        <message>
            <source>We are sorry, we are still not able to contact our servers.
Please ensure you are connected to the Internet and try again.</source>
            <translation>很抱歉，仍然无法连接我们的服务器。
请确认您已连接到互联网，然后重试。</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPageForm.ui</name>
        <message>
            <source>We are sorry, a network problem occurred.</source>
            <translation>很抱歉，出现了网络问题。</translation>
        </message>
        <message>
            <source>We could not contact our license servers. Your computer may not be connected to the Internet or our servers may be unavailable.</source>
            <translation>无法连接我们的许可证服务器。您的计算机可能未连接到互联网，或者我们的服务器暂时不可用。</translation>
        </message>
        <message>
            <source>Please ensure you are connected to the Internet. If the problem persists, please try again later.</source>
            <translation>请确认您已连接到互联网。如果问题仍然存在，请稍后重试。</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>退出</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>重试</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPage</name>
        <message>
            <source>The following applications must be closed before the &lt;strong&gt;%1&lt;/strong&gt; update can proceed.</source>
            <translation>必须先关闭以下应用程序，&lt;strong&gt;%1&lt;/strong&gt; 的更新才能继续。</translation>
        </message>
        <message>
            <source>Please save your work, close the applications and click 'Quit &amp; Install Update'.</source>
            <translation>请保存您的工作，关闭这些应用程序，然后点击“退出并安装更新”。</translation>
        </message>
        <message>
            <source>Please save your work and close the applications. The update will be installed automatically.</source>
            <translation>请保存您的工作并关闭这些应用程序。更新将自动安装。</translation>
        </message>
        <message>
            <source>Quit &amp; Install Update</source>
            <translation>退出并安装更新</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPageForm.ui</name>
        <message>
            <source>Close Applications to Install Update</source>
            <translation>关闭应用程序以安装更新</translation>
        </message>
        <message>
            <source>Cancel Update Process</source>
            <translation>取消更新</translation>
        </message>
    </context>
    <context>
        <name>StringConstants</name>
        <message>
            <source>If the problem persists, you can create a diagnostic report to send to &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</source>
            <translation>如果问题仍然存在，您可以创建诊断报告并发送给 &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;。</translation>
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
            <translation>创建诊断报告</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>退出登录</translation>
        </message>
    </context>
    <context>
        <name>Brannor::Velk::VelkServiceMediator</name>
        <message>
            <source>Login successful</source>
            <translation>登录成功</translation>
        </message>
        <message>
            <source>You can now close the browser window</source>
            <translation>现在可以关闭浏览器窗口了</translation>
        </message>
        <message>
            <source>Update Installation in Progress</source>
            <translation>正在安装更新</translation>
        </message>
        <message>
            <source>Please close all applications</source>
            <translation>请关闭所有应用程序</translation>
        </message>
        <message>
            <source>Not signed in</source>
            <translation>未登录</translation>
        </message>
        <message>
            <source>All applications have closed.
Please click 'Quit &amp; Install Update'.</source>
            <translation>所有应用程序均已关闭。
请点击“退出并安装更新”。</translation>
        </message>
        <message>
            <source>All applications have closed.
Your update will be installed.</source>
            <translation>所有应用程序均已关闭。
将安装您的更新。</translation>
        </message>
        <message>
            <source>Welcome to Qorvane. Please sign in with your Brannor account to get started.</source>
            <translation>欢迎使用 Qorvane。请使用您的 Brannor 帐户登录以开始使用。</translation>
        </message>
    </context>
</TS>