<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="fr" sourcelanguage="en">
    <context>
        <name>DiagnosticReportSuccessPage</name>
        <message>
            <source>The archive &lt;b&gt;%1&lt;/b&gt; was saved to the Desktop.</source>
            <translation>L'archive &lt;b&gt;%1&lt;/b&gt; a été enregistrée sur le bureau.</translation>
        </message>
    </context>
    <context>
        <name>DiagnosticReportSuccessPageForm.ui</name>
        <message>
            <source>Diagnostic Report Created</source>
            <translation>Rapport de diagnostic créé</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Ignorer</translation>
        </message>
        <message>
            <source>Show File Location</source>
            <translation>Afficher l'emplacement du fichier</translation>
        </message>
    </context>
    <context>
        <name>HOLNConnectionErrorPageForm.ui</name>
        <message>
            <source>Hollin is Not Responding</source>
            <translation>Hollin ne répond pas</translation>
        </message>
        <message>
            <source>An unknown error occurred while connecting to the Hollin.
Please restart your computer and try again.</source>
            <translation>Une erreur inconnue s'est produite lors de la connexion à Hollin.
Redémarrez votre ordinateur et réessayez.</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Quitter</translation>
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation>Créer un rapport de diagnostic</translation>
        </message>
    </context>
    <context>
        <name>HomePage</name>
        <message>
            <source>Signed in: &lt;strong&gt;%1&lt;/strong&gt;</source>
            <translation>Connecté : &lt;strong&gt;%1&lt;/strong&gt;</translation>
        </message>
    </context>
    <context>
        <name>HomePageForm.ui</name>
        <message>
            <source>Home</source>
            <translation>Accueil</translation>
        </message>
    </context>
    <context>
        <name>LoadingPageForm.ui</name>
        <message>
            <source>Loading, please wait...</source>
            <translation>Chargement, veuillez patienter...</translation>
        </message>
    </context>
    <context>
        <name>LoginPage</name>
        <message>
            <source>We are sorry, we could not complete that action.
Please check your Internet connection or try again.</source>
            <translation>Nous sommes désolés, cette action n'a pas pu aboutir.
Vérifiez votre connexion Internet ou réessayez.</translation>
        </message>
    </context>
    <context>
        <name>LoginPageForm.ui</name>
        <message>
            <source>Sign In</source>
            <translation>Connexion</translation>
        </message>
        <message>
            <source>Sign In...</source>
            <translation>Se connecter...</translation>
        </message>
        <message>
            <source>If you do not have an account, you can create one as part of the sign-in process.</source>
            <translation>Si vous n'avez pas de compte, vous pouvez en créer un lors de la connexion.</translation>
        </message>
        <message>
            <source>If you do not see the sign-in form in your browser, click the "Sign In" button again.</source>
            <translation>Si le formulaire de connexion n'apparaît pas dans votre navigateur, cliquez de nouveau sur "Se connecter".</translation>
        </message>
    </context>
    <context>
        <name>LogoutPageForm.ui</name>
        <message>
            <source>Confirm Sign-out</source>
            <translation>Confirmer la déconnexion</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>Se déconnecter</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Annuler</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPage</name>
        <message>
            <source>An update to the &lt;strong&gt;Qorvane&lt;/strong&gt; is required to continue with &lt;strong&gt;%1&lt;/strong&gt;.</source>
            <translation>Une mise à jour de &lt;strong&gt;Qorvane&lt;/strong&gt; est nécessaire pour continuer avec &lt;strong&gt;%1&lt;/strong&gt;.</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPageForm.ui</name>
        <message>
            <source>Update Required</source>
            <translation>Mise à jour requise</translation>
        </message>
        <message>
            <source>Please check the &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; to install the latest updates.</source>
            <translation>Consultez &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; pour installer les dernières mises à jour.</translation>
        </message>
        <message>
            <source>Open Website...</source>
            <translation>Ouvrir le site web...</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Ignorer</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPage</name>
        <message>
            <source>We are sorry, we are still not able to contact our servers.
Please ensure you are connected to the Internet and try again.</source>
            <translation>Nous sommes désolés, nos serveurs restent injoignables.
Vérifiez que vous êtes connecté à Internet et réessayez.</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPageForm.ui</name>
        <message>
            <source>We are sorry, a network problem occurred.</source>
            <translation>Nous sommes désolés, un problème de réseau est survenu.</translation>
        </message>
        <message>
            <source>We could not contact our license servers. Your computer may not be connected to the Internet or our servers may be unavailable.</source>
            <translation>Nous n'avons pas pu joindre nos serveurs de licences. Votre ordinateur n'est peut-être pas connecté à Internet ou nos serveurs sont peut-être indisponibles.</translation>
        </message>
        <message>
            <source>Please ensure you are connected to the Internet. If the problem persists, please try again later.</source>
            <translation>Vérifiez que vous êtes connecté à Internet. Si le problème persiste, réessayez plus tard.</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Quitter</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>Réessayer</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPage</name>
        <message>
            <source>The following applications must be closed before the &lt;strong&gt;%1&lt;/strong&gt; update can proceed.</source>
            <translation>Les applications suivantes doivent être fermées avant que la mise à jour de &lt;strong&gt;%1&lt;/strong&gt; puisse continuer.</translation>
        </message>
        <message>
            <source>Please save your work, close the applications and click 'Quit &amp; Install Update'.</source>
            <translation>Enregistrez votre travail, fermez les applications et cliquez sur 'Quitter et installer la mise à jour'.</translation>
        </message>
        <message>
            <source>Please save your work and close the applications. The update will be installed automatically.</source>
            <translation>Enregistrez votre travail et fermez les applications. La mise à jour sera installée automatiquement.</translation>
        </message>
        <message>
            <source>Quit &amp; Install Update</source>
            <translation>Quitter et installer la mise à jour</translation>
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
            <translation>Fermez les applications pour installer la mise à jour</translation>
        </message>
        <message>
            <source>Cancel Update Process</source>
            <translation>Annuler la mise à jour</translation>
        </message>
    </context>
    <context>
        <name>StringConstants</name>
        <message>
            <source>If the problem persists, you can create a diagnostic report to send to &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</source>
            <translation>Si le problème persiste, vous pouvez créer un rapport de diagnostic à envoyer à &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</translation>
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
            <translation>Créer un rapport de diagnostic</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>Se déconnecter</translation>
        </message>
    </context>
    <context>
        <name>Brannor::Velk::VelkServiceMediator</name>
        <message>
            <source>Login successful</source>
            <translation>Connexion réussie</translation>
        </message>
        <message>
            <source>You can now close the browser window</source>
            <translation>Vous pouvez maintenant fermer la fenêtre du navigateur</translation>
        </message>
        <message>
            <source>Update Installation in Progress</source>
            <translation>Installation de la mise à jour en cours</translation>
        </message>
        <message>
            <source>Please close all applications</source>
            <translation>Fermez toutes les applications</translation>
        </message>
        <message>
            <source>Not signed in</source>
            <translation>Non connecté</translation>
        </message>
        <message>
            <source>All applications have closed.
Please click 'Quit &amp; Install Update'.</source>
            <translation>Toutes les applications ont été fermées.
Cliquez sur 'Quitter et installer la mise à jour'.</translation>
        </message>
        <message>
            <source>All applications have closed.
Your update will be installed.</source>
            <translation>Toutes les applications ont été fermées.
Votre mise à jour va être installée.</translation>
        </message>
        <message>
            <source>Welcome to Qorvane. Please sign in with your Brannor account to get started.</source>
            <translation>Bienvenue dans Qorvane. Connectez-vous avec votre compte Brannor pour commencer.</translation>
        </message>
    </context>
</TS>