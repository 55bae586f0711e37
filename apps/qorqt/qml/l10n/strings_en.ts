<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en" sourcelanguage="en">
    <context>
        <name>DiagnosticReportSuccessPage</name>
        <message>
            <source>The archive &lt;b&gt;%1&lt;/b&gt; was saved to the Desktop.</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>DiagnosticReportSuccessPageForm.ui</name>
        <message>
            <source>Diagnostic Report Created</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Dismiss</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Show File Location</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>HOLNConnectionErrorPageForm.ui</name>
        <message>
            <source>Hollin is Not Responding</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>An unknown error occurred while connecting to the Hollin.
Please restart your computer and try again.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Quit</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>HomePage</name>
        <message>
            <source>Signed in: &lt;strong&gt;%1&lt;/strong&gt;</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>HomePageForm.ui</name>
        <message>
            <source>Home</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>LoadingPageForm.ui</name>
        <message>
            <source>Loading, please wait...</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>LoginPage</name>
        <message>
            <source>We are sorry, we could not complete that action.
Please check your Internet connection or try again.</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>LoginPageForm.ui</name>
        <message>
            <source>Sign In</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Sign In...</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>If you do not have an account, you can create one as part of the sign-in process.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>If you do not see the sign-in form in your browser, click the "Sign In" button again.</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>LogoutPageForm.ui</name>
        <message>
            <source>Confirm Sign-out</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Sign Out</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Cancel</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>MinimumVersionPage</name>
        <message>
            <source>An update to the &lt;strong&gt;Qorvane&lt;/strong&gt; is required to continue with &lt;strong&gt;%1&lt;/strong&gt;.</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>MinimumVersionPageForm.ui</name>
        <message>
            <source>Update Required</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Please check the &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; to install the latest updates.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Open Website...</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Dismiss</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>NoInternetPage</name>
        <message>
            <source>We are sorry, we are still not able to contact our servers.
Please ensure you are connected to the Internet and try again.</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>NoInternetPageForm.ui</name>
        <message>
            <source>We are sorry, a network problem occurred.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>We could not contact our license servers. Your computer may not be connected to the Internet or our servers may be unavailable.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Please ensure you are connected to the Internet. If the problem persists, please try again later.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Quit</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Retry</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>ShutdownPage</name>
        <message>
            <source>The following applications must be closed before the &lt;strong&gt;%1&lt;/strong&gt; update can proceed.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Please save your work, close the applications and click 'Quit &amp; Install Update'.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Please save your work and close the applications. The update will be installed automatically.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Quit &amp; Install Update</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>OK</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>ShutdownPageForm.ui</name>
        <message>
            <source>Close Applications to Install Update</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Cancel Update Process</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>StringConstants</name>
        <message>
            <source>If the problem persists, you can create a diagnostic report to send to &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>UserMenuPopupForm.ui</name>
        <message>
            <source>MyBrannor...</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Sign Out</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>Brannor::Velk::VelkServiceMediator</name>
        <message>
            <source>Login successful</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>You can now close the browser window</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Update Installation in Progress</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Please close all applications</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Not signed in</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>All applications have closed.
Please click 'Quit &amp; Install Update'.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>All applications have closed.
Your update will be installed.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Welcome to Qorvane. Please sign in with your Brannor account to get started.</source>
            <translation type="unfinished" />
        </message>
    </context>
</TS>