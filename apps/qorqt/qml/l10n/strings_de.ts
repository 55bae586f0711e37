<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="de" sourcelanguage="en">
    <context>
        <name>DiagnosticReportSuccessPage</name>
        <message>
            <source>The archive &lt;b&gt;%1&lt;/b&gt; was saved to the Desktop.</source>
            <translation>Das Archiv &lt;b&gt;%1&lt;/b&gt; wurde auf dem Desktop gespeichert.</translation>
        </message>
    </context>
    <context>
        <name>DiagnosticReportSuccessPageForm.ui</name>
        <message>
            <source>Diagnostic Report Created</source>
            <translation>Diagnosebericht erstellt</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Schließen</translation>
        </message>
        <message>
            <source>Show File Location</source>
            <translation>Speicherort anzeigen</translation>
        </message>
    </context>
    <context>
        <name>HOLNConnectionErrorPageForm.ui</name>
        <message>
            <source>Hollin is Not Responding</source>
            <translation>Hollin antwortet nicht</translation>
        </message>
        <message>
            <source>An unknown error occurred while connecting to the Hollin.
Please restart your computer and try again.</source>
            <translation>Beim Verbinden mit Hollin ist ein unbekannter Fehler aufgetreten.
Bitte starten Sie den Computer neu und versuchen Sie es erneut.</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Beenden</translation>
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation>Diagnosebericht erstellen</translation>
        </message>
    </context>
    <context>
        <name>HomePage</name>
        <message>
            <source>Signed in: &lt;strong&gt;%1&lt;/strong&gt;</source>
            <translation>Angemeldet: &lt;strong&gt;%1&lt;/strong&gt;</translation>
        </message>
    </context>
    <context>
        <name>HomePageForm.ui</name>
        <message>
            <source>Home</source>
            <translation>Start</translation>
        </message>
    </context>
    <context>
        <name>LoadingPageForm.ui</name>
        <message>
            <source>Loading, please wait...</source>
            <translation>Wird geladen, bitte warten...</translation>
        </message>
    </context>
    <context>
        <name>LoginPage</name>
        <message>
            <source>We are sorry, we could not complete that action.
Please check your Internet connection or try again.</source>
            <translation>Leider konnte diese Aktion nicht abgeschlossen werden.
Bitte prüfen Sie Ihre Internetverbindung oder versuchen Sie es erneut.</translation>
        </message>
    </context>
    <context>
        <name>LoginPageForm.ui</name>
        <message>
            <source>Sign In</source>
            <translation>Anmelden</translation>
        </message>
        <message>
            <source>Sign In...</source>
            <translation>Anmelden...</translation>
        </message>
        <message>
            <source>If you do not have an account, you can create one as part of the sign-in process.</source>
            <translation>Wenn Sie noch kein Konto haben, können Sie bei der Anmeldung eines erstellen.</translation>
        </message>
        <message>
            <source>If you do not see the sign-in form in your browser, click the "Sign In" button again.</source>
            <translation>Wenn Sie das Anmeldeformular nicht im Browser sehen, klicken Sie erneut auf "Anmelden".</translation>
        </message>
    </context>
    <context>
        <name>LogoutPageForm.ui</name>
        <message>
            <source>Confirm Sign-out</source>
            <translation>Abmelden bestätigen</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>Abmelden</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPage</name>
        <message>
            <source>An update to the &lt;strong&gt;Qorvane&lt;/strong&gt; is required to continue with &lt;strong&gt;%1&lt;/strong&gt;.</source>
            <translation>Um mit &lt;strong&gt;%1&lt;/strong&gt; fortzufahren, ist ein Update von &lt;strong&gt;Qorvane&lt;/strong&gt; erforderlich.</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPageForm.ui</name>
        <message>
            <source>Update Required</source>
            <translation>Update erforderlich</translation>
        </message>
        <message>
            <source>Please check the &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; to install the latest updates.</source>
            <translation>Bitte installieren Sie die neuesten Updates über &lt;strong&gt;Brannor Mirrow&lt;/strong&gt;.</translation>
        </message>
        <message>
            <source>Open Website...</source>
            <translation>Website öffnen...</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Schließen</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPage</name>
        <message>
            <source>We are sorry, we are still not able to contact our servers.
Please ensure you are connected to the Internet and try again.</source>
            <translation>Leider können wir unsere Server immer noch nicht erreichen.
Bitte stellen Sie sicher, dass Sie mit dem Internet verbunden sind, und versuchen Sie es erneut.</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPageForm.ui</name>
        <message>
            <source>We are sorry, a network problem occurred.</source>
            <translation>Leider ist ein Netzwerkproblem aufgetreten.</translation>
        </message>
        <message>
            <source>We could not contact our license servers. Your computer may not be connected to the Internet or our servers may be unavailable.</source>
            <translation>Wir konnten unsere Lizenzserver nicht erreichen. Möglicherweise ist Ihr Computer nicht mit dem Internet verbunden oder unsere Server sind nicht verfügbar.</translation>
        </message>
        <message>
            <source>Please ensure you are connected to the Internet. If the problem persists, please try again later.</source>
            <translation>Bitte stellen Sie sicher, dass Sie mit dem Internet verbunden sind. Wenn das Problem weiterhin besteht, versuchen Sie es später erneut.</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Beenden</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>Erneut versuchen</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPage</name>
        <message>
            <source>The following applications must be closed before the &lt;strong&gt;%1&lt;/strong&gt; update can proceed.</source>
            <translation>Die folgenden Anwendungen müssen geschlossen werden, bevor das Update von &lt;strong&gt;%1&lt;/strong&gt; fortgesetzt werden kann.</translation>
        </message>
        <message>
            <source>Please save your work, close the applications and click 'Quit &amp; Install Update'.</source>
            <translation>Bitte speichern Sie Ihre Arbeit, schließen Sie die Anwendungen und klicken Sie auf 'Beenden und Update installieren'.</translation>
        </message>
        <message>
            <source>Please save your work and close the applications. The update will be installed automatically.</source>
            <translation>Bitte speichern Sie Ihre Arbeit und schließen Sie die Anwendungen. Das Update wird automatisch installiert.</translation>
        </message>
        <message>
            <source>Quit &amp; Install Update</source>
            <translation>Beenden und Update installieren</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPageForm.ui</name>
        <message>
            <source>Close Applications to Install Update</source>
            <translation>Anwendungen schließen, um das Update zu installieren</translation>
        </message>
        <message>
            <source>Cancel Update Process</source>
            <translation>Update-Vorgang abbrechen</translation>
        </message>
    </context>
    <context>
        <name>StringConstants</name>
        <message>
            <source>If the problem persists, you can create a diagnostic report to send to &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</source>
            <translation>Wenn das Problem weiterhin besteht, können Sie einen Diagnosebericht erstellen und an &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt; senden.</translation>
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
            <translation>Diagnosebericht erstellen</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>Abmelden</translation>
        </message>
    </context>
    <context>
        <name>Brannor::Velk::VelkServiceMediator</name>
        <message>
            <source>Login successful</source>
            <translation>Anmeldung erfolgreich</translation>
        </message>
        <message>
            <source>You can now close the browser window</source>
            <translation>Sie können das Browserfenster jetzt schließen</translation>
        </message>
        <message>
            <source>Update Installation in Progress</source>
            <translation>Update wird installiert</translation>
        </message>
        <message>
            <source>Please close all applications</source>
            <translation>Bitte schließen Sie alle Anwendungen</translation>
        </message>
        <message>
            <source>Not signed in</source>
            <translation>Nicht angemeldet</translation>
        </message>
        <message>
            <source>All applications have closed.
Please click 'Quit &amp; Install Update'.</source>
            <translation>Alle Anwendungen wurden geschlossen.
Bitte klicken Sie auf 'Beenden und Update installieren'.</translation>
        </message>
        <message>
            <source>All applications have closed.
Your update will be installed.</source>
            <translation>Alle Anwendungen wurden geschlossen.
Ihr Update wird installiert.</translation>
        </message>
        <message>
            <source>Welcome to Qorvane. Please sign in with your Brannor account to get started.</source>
            <translation>Willkommen bei Qorvane. Melden Sie sich mit Ihrem Brannor-Konto an, um loszulegen.</translation>
        </message>
    </context>
</TS>